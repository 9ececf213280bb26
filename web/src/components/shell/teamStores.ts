// Plugs the team stores into the app root's ports.
import { useActivityStore } from '@/stores/activity'
import { useBoardNotificationsStore } from '@/stores/boardNotifications'
import { useCallStore } from '@/stores/call/callStore'
import { useChannelsStore } from '@/stores/channels'
import { usePresenceStore } from '@/stores/presence'
import { useUnreadStore } from '@/stores/unread'
import { useWorkspacesStore } from '@/stores/workspaces'
import { plugTeamPorts } from './teamPorts'

const team = () => useWorkspacesStore().currentId || null

plugTeamPorts({
  currentTeamId: team,
  teamName: () => useWorkspacesStore().currentName,
  nickname: () => useWorkspacesStore().currentNickname,
  workspaces: () => useWorkspacesStore().list,
  workspacesLoaded: () => useWorkspacesStore().loaded,
  loadWorkspaces: () => useWorkspacesStore().load(),
  switchTo: (id) => useWorkspacesStore().switchTo(id),
  hasTeam: (id) => useWorkspacesStore().has(id),
  otherUnread: () => useWorkspacesStore().otherUnread,
  channelIsDirect(id) {
    const channel = useChannelsStore().byId(id)
    return channel ? channel.kind === 'direct' : null
  },
  switchChannel: (teamId, id) => useChannelsStore().switchChannel(teamId, id),
  activeChannelPath: () => useChannelsStore().pathFor(useChannelsStore().activeChannelId),
  activeChannelIsDirect: () => useChannelsStore().active?.kind === 'direct',
  loadChannels: (teamId) => useChannelsStore().loadChannels(teamId, { background: true }),
  totalUnread: () => useUnreadStore().totalUnread,
  tabBadges: () => ({ ...useUnreadStore().tabBadges }),
  resetLiveState() {
    useActivityStore().reset()
    usePresenceStore().reset()
  },
  loadPresence: async () => {
    const current = team()
    if (current) await usePresenceStore().load(current)
  },
  refreshBoardCount: () => useBoardNotificationsStore().refreshCount(),
  subscribeStores: () => [
    useChannelsStore().subscribe(),
    useActivityStore().subscribe(),
    usePresenceStore().subscribe(),
    useBoardNotificationsStore().subscribe(),
    useCallStore().subscribe(),
  ],
})
