// What the chat store reads from and tells the team stores (workspaces, channels, unread, members),
// the signed-in user, preferences, the notifier and the activity signals. Each layer plugs itself in
// when it lands; until then its step does nothing and its read answers a harmless default.
import type { ChatMessage } from './messageModel'
import type { MessageNotice as Notice, ReactionNotice as Reaction } from '@/services/notifications/notificationTypes'

export interface ChannelFacts {
  name?: string
  kind?: string
  notify_level?: string
  last_message_seq?: number | null
}

export type MessageNotice = Notice<ChatMessage>
export type ReactionNotice = Reaction<ChatMessage>

export interface TeamPeers {
  teamId(): string | null
  teamName(): string | null
  role(): string | null
  nickname(): string | null
  userId(): string
  userAvatar(): string | null
  activeChannelId(): string
  channel(channelId: string): ChannelFacts | null
  /** The channel is known to belong to another team than the current one. */
  isForeignChannel(channelId: string): boolean
  isDraftDirect(): boolean
  /** Creates the active draft direct conversation; answers its channel id. */
  ensureActiveChannel(): Promise<string | null>
  loadChannels(): Promise<unknown>
  noteAutoDelete(channelId: string, seconds: number | null): void
  noteLastMessage(channelId: string, message: ChatMessage): void
  noteLastMessageRead(channelId: string, userId: string, messageId: string): void
  noteCallUpdate(channelId: string, call: Record<string, unknown>): void
  markPeerRemoved(userId: string): void
  setPeerAvatar(userId: string, url: string | null): void
  setPeerName(userId: string, name: string): void
  lastReadSeq(channelId: string): number
  /** The highest seq known in the channel. */
  latestSeq(channelId: string): number
  noteMessage(channelId: string, seq: number): void
  noteMention(channelId: string): void
  markChannelRead(channelId: string): void
  /** Something for the user's inbox arrived that no badge counts (a reaction, a thread reply). */
  noteInboxArrival(): void
  noteUnread(teamId: string): void
  /** Leaves the current team; `deleting` tells whether the user is deleting it themselves. */
  leaveTeam(reason: string): void
  isDeletingCurrentTeam(): boolean
  setCurrentRole(role: string): void
  setCurrentNickname(name: string): void
  setUserAvatar(url: string | null): void
  removeMember(userId: string): void
  setMemberRole(userId: string, role: string): void
  setMemberAvatar(userId: string, url: string | null): void
  renameMember(userId: string, name: string): void
  memberName(userId: string): string | null
  translationLanguage(): string
  notificationsEnabled(): boolean
  notifyMessage(notice: MessageNotice): void
  notifyReaction(notice: ReactionNotice): void
  messageAlert(notice: MessageNotice): void
  startSending(channelId: string, id: string): void
  stopSending(channelId: string, id: string): void
  noteRecentEmoji(emoji: string): void
}

const nothing = () => undefined

export const teamPeers: TeamPeers = {
  teamId: () => null,
  teamName: () => null,
  role: () => null,
  nickname: () => null,
  userId: () => '',
  userAvatar: () => null,
  activeChannelId: () => '',
  channel: () => null,
  isForeignChannel: () => false,
  isDraftDirect: () => false,
  ensureActiveChannel: async () => null,
  loadChannels: async () => undefined,
  noteAutoDelete: nothing,
  noteLastMessage: nothing,
  noteLastMessageRead: nothing,
  noteCallUpdate: nothing,
  markPeerRemoved: nothing,
  setPeerAvatar: nothing,
  setPeerName: nothing,
  lastReadSeq: () => 0,
  latestSeq: () => 0,
  noteMessage: nothing,
  noteMention: nothing,
  markChannelRead: nothing,
  noteInboxArrival: nothing,
  noteUnread: nothing,
  leaveTeam: nothing,
  isDeletingCurrentTeam: () => false,
  setCurrentRole: nothing,
  setCurrentNickname: nothing,
  setUserAvatar: nothing,
  removeMember: nothing,
  setMemberRole: nothing,
  setMemberAvatar: nothing,
  renameMember: nothing,
  memberName: () => null,
  translationLanguage: () => 'en',
  notificationsEnabled: () => true,
  notifyMessage: nothing,
  notifyReaction: nothing,
  messageAlert: nothing,
  startSending: nothing,
  stopSending: nothing,
  noteRecentEmoji: nothing,
}

export function plugTeamPeers(peers: Partial<TeamPeers>): void {
  Object.assign(teamPeers, peers)
}
