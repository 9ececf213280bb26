// What the chat store hands to notifications and the in-app banner, and what a click gives back.
import type { PreviewSource } from '@/utils/text/messagePreview'

/** Carried by the native side without looking into it; keys without a value are left out. */
export interface NotificationTarget {
  teamId?: string
  isDirect?: boolean
  channelId?: string
  messageId?: string
  threadRootId?: string
}

/** `M` is the message record the sender holds; notifications read only its preview fields. */
export interface MessageNotice<M extends PreviewSource & { id: string } = PreviewSource & { id: string }> {
  channelId: string
  /** "" when unknown; for another team's direct message, the sender's name */
  channelName: string
  senderName: string
  message: M
  /** "" unless a thread reply */
  threadRootId: string
  isMention: boolean
  /** set only for another team */
  teamId?: string
  workspaceName?: string
  isDirect?: boolean
}

export interface ReactionNotice<M extends PreviewSource = PreviewSource> {
  channelId: string
  messageId: string
  threadRootId?: string
  channelName: string
  actorName: string
  emoji: string
  message?: M | null
}
