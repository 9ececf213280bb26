// Plugs the team stores, the signed-in user, the preferences and the notifier into the chat store,
// and the chat store into the app root's ports.
import { useAuthStore } from '@/stores/auth'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'
import { plugTeamPeers } from '@/stores/chat/teamPeers'
import { useMembersStore } from '@/stores/members'
import { useUnreadStore } from '@/stores/unread'
import { useWorkspacesStore } from '@/stores/workspaces'
import { notifyMessage, notifyReaction } from '@/services/notifications/desktopNotifications'
import type { MessageNotice } from '@/services/notifications/notificationTypes'
import { notificationsEnabled, translationTarget } from '@/services/storage/userPrefs'
import { noteRecentEmoji } from '@/utils/text/emojiCatalog'
import { showMessageAlert } from './messageAlert'
import './teamStores'
import { plugTeamPorts, teamPorts } from './teamPorts'

type Json = Record<string, unknown>

plugTeamPeers({
  teamId: () => useWorkspacesStore().currentId || null,
  teamName: () => useWorkspacesStore().currentName || null,
  role: () => useWorkspacesStore().currentRole || null,
  nickname: () => useWorkspacesStore().currentNickname || null,
  userId: () => String(useAuthStore().user?.id ?? ''),
  userAvatar: () => useAuthStore().user?.avatar_url ?? null,
  activeChannelId: () => useChannelsStore().activeChannelId,
  channel: (id) => useChannelsStore().byId(id),
  isDraftDirect: () => useChannelsStore().isDraftDirect,
  ensureActiveChannel: () => useChannelsStore().ensureActiveChannel(),
  loadChannels: async () => {
    const team = useWorkspacesStore().currentId
    if (team) await useChannelsStore().loadChannels(team, { background: true })
  },
  noteAutoDelete: (channel, seconds) => useChannelsStore().noteAutoDelete(channel, seconds),
  noteLastMessage: (channel, message) => useChannelsStore().noteLastMessage(channel, message as unknown as Json),
  noteLastMessageRead: (channel, userId, messageId) => useChannelsStore().noteLastMessageRead(channel, messageId, userId),
  noteCallUpdate: (channel, call) => useChannelsStore().noteCallUpdate(channel, call),
  markPeerRemoved: (user) => useChannelsStore().markPeerRemoved(user),
  setPeerAvatar: (user, url) => useChannelsStore().setPeerAvatar(user, url),
  setPeerName: (user, name) => useChannelsStore().setPeerName(user, name),
  lastReadSeq: (channel) => useUnreadStore().lastReadSeq[channel] ?? 0,
  noteMessage: (channel, seq) => useUnreadStore().noteMessage(channel, seq),
  noteMention: (channel) => useUnreadStore().noteMention(channel),
  markChannelRead: (channel) => useUnreadStore().markChannelRead(channel),
  noteUnread: (team) => useWorkspacesStore().noteUnread(team),
  leaveTeam: (reason) => {
    const team = useWorkspacesStore().currentId
    if (team) void useWorkspacesStore().leave(team, reason as 'removed')
  },
  isDeletingCurrentTeam: () => !!useWorkspacesStore().deletingId && useWorkspacesStore().deletingId === useWorkspacesStore().currentId,
  setCurrentRole: (role) => useWorkspacesStore().setCurrentRole(role),
  setCurrentNickname: (name) => useWorkspacesStore().setCurrentNickname(name),
  setUserAvatar: (url) => void useAuthStore().setAvatar(url),
  removeMember: (user) => useMembersStore().removeById(user),
  setMemberRole: (user, role) => useMembersStore().setRoleById(user, role),
  setMemberAvatar: (user, url) => useMembersStore().setAvatarById(user, url),
  renameMember: (user, name) => useMembersStore().setNameById(user, name),
  memberName: (user) => useMembersStore().byId(user)?.display_name ?? null,
  translationLanguage: () => translationTarget(),
  notificationsEnabled,
  notifyMessage: (notice) => void notifyMessage(notice as unknown as MessageNotice),
  notifyReaction: (notice) => void notifyReaction(notice),
  messageAlert: (notice) => showMessageAlert(notice as unknown as MessageNotice),
  noteRecentEmoji,
})

// The team stores' subscriptions are plugged first (teamStores.ts); the chat store joins them.
const teamSubscriptions = teamPorts.subscribeStores

plugTeamPorts({
  setConnection: (status) => useChatStore().setConnection(status),
  syncMissedMessages: (reload) => useChatStore().syncMissedMessages(reload ?? undefined),
  retryFailedFiles: () => useChatStore().retryFailedFiles(),
  subscribeStores: () => [useChatStore().subscribe(), ...teamSubscriptions()],
})
