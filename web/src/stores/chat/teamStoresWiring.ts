// The chat store's peers as the app has them: the team stores, the signed-in user, preferences, the
// activity signals and the desktop notifications.
import { notificationsEnabled, translationTarget } from '@/services/storage/userPrefs'
import { startSending, stopSending } from '@/stores/activitySignals'
import { useAuthStore } from '@/stores/auth'
import { useChannelsStore } from '@/stores/channels'
import { useInboxStore } from '@/stores/inbox'
import { useMembersStore } from '@/stores/members'
import { useUnreadStore } from '@/stores/unread'
import { useWorkspacesStore } from '@/stores/workspaces'
import { noteRecentEmoji } from '@/utils/text/emojiCatalog'
import { showMessageAlert } from '@/components/shell/messageAlert'
import { notifyMessage, notifyReaction } from '@/services/notifications/desktopNotifications'
import { plugTeamPeers } from './teamPeers'

export function plugTeamStores(): void {
  const workspaces = () => useWorkspacesStore()
  const channels = () => useChannelsStore()
  const members = () => useMembersStore()
  plugTeamPeers({
    teamId: () => workspaces().currentId || null,
    teamName: () => workspaces().currentName || null,
    role: () => workspaces().currentRole || null,
    nickname: () => workspaces().currentNickname || null,
    userId: () => String(useAuthStore().user?.id ?? ''),
    userAvatar: () => (useAuthStore().user?.avatar_url as string | null | undefined) ?? null,
    activeChannelId: () => channels().activeChannelId,
    channel(id) {
      const c = channels().byId(id)
      if (!c) return null
      const name = c.kind === 'direct' ? (c.peer?.display_name ?? c.name) : c.name
      return { name, kind: c.kind, notify_level: c.notify_level, last_message_seq: c.last_message?.seq ?? null }
    },
    isForeignChannel(id) {
      const c = channels().byId(id)
      return !!c && !!c.team_id && c.team_id !== workspaces().currentId
    },
    isDraftDirect: () => channels().isDraftDirect,
    ensureActiveChannel: () => channels().ensureActiveChannel(),
    loadChannels: () => channels().loadChannels(workspaces().currentId, { background: true }),
    noteAutoDelete: (channel, seconds) => channels().noteAutoDelete(channel, seconds),
    noteLastMessage: (channel, message) => channels().noteLastMessage(channel, message),
    noteLastMessageRead: (channel, userId, messageId) => channels().noteLastMessageRead(channel, messageId, userId),
    noteCallUpdate: (channel, call) => channels().noteCallUpdate(channel, call),
    markPeerRemoved: (user) => channels().markPeerRemoved(user),
    setPeerAvatar: (user, url) => channels().setPeerAvatar(user, url),
    setPeerName: (user, name) => channels().setPeerName(user, name),
    lastReadSeq: (channel) => useUnreadStore().lastReadSeq[channel] ?? 0,
    latestSeq: (channel) => useUnreadStore().latestSeq[channel] ?? 0,
    noteMessage: (channel, seq) => useUnreadStore().noteMessage(channel, seq),
    noteMention: (channel) => useUnreadStore().noteMention(channel),
    markChannelRead: (channel) => useUnreadStore().markChannelRead(channel),
    noteInboxArrival: () => useInboxStore().noteArrival(),
    noteUnread: (team) => workspaces().noteUnread(team),
    leaveTeam: (reason) => void workspaces().leave(workspaces().currentId, reason as never),
    isDeletingCurrentTeam: () => !!workspaces().deletingId && workspaces().deletingId === workspaces().currentId,
    setCurrentRole: (role) => workspaces().setCurrentRole(role),
    setCurrentNickname: (name) => workspaces().setCurrentNickname(name),
    setUserAvatar: (url) => void useAuthStore().setAvatar(url),
    removeMember: (user) => members().removeById(user),
    setMemberRole: (user, role) => members().setRoleById(user, role),
    setMemberAvatar: (user, url) => members().setAvatarById(user, url),
    renameMember: (user, name) => members().setNameById(user, name),
    memberName: (user) => members().byId(user)?.display_name ?? null,
    translationLanguage: () => translationTarget(),
    notificationsEnabled,
    notifyMessage: (notice) => void notifyMessage(notice),
    notifyReaction: (notice) => void notifyReaction(notice),
    messageAlert: (notice) => showMessageAlert(notice),
    startSending,
    stopSending,
    noteRecentEmoji,
  })
}
