// What the message menu offers for one message, in the order it shows them. Pure, so the whole
// table of cases can be checked without a window.
import { isLocalId, type ChatMessage } from '@/stores/chat/messageModel'

export type MenuItemId =
  | 'react'
  | 'view-reactions'
  | 'reply'
  | 'open-thread'
  | 'copy'
  | 'download'
  | 'pin'
  | 'add-to-board'
  | 'readers'
  | 'delete'

export interface MenuItem {
  id: MenuItemId
  /** Catalogue key of its label (none for the reaction row). */
  label: string
  /** A divider is drawn after it. */
  dividerAfter?: boolean
  /** A divider is drawn before it. */
  dividerBefore?: boolean
  danger?: boolean
  /** Opens a list of several attachments rather than saving one. */
  several?: boolean
}

export interface MenuContext {
  isMe: boolean
  canModerate: boolean
  hideThreadAction: boolean
  hideReplyAction: boolean
  /** The thread the menu was opened in, if any. */
  threadRootId: string | null
  /** The add-to-board flow exists in this build. */
  boardReady: boolean
}

type MenuMessage = Pick<ChatMessage, 'id' | 'sender_id' | 'status' | 'content' | 'reactions' | 'reply_count' | 'thread_root_id' | 'pinned_at' | 'read_by'> & {
  attachments?: unknown
  file_url?: string | null
}

/** Not yet stored by the service: sending, failed, or only ever held here. */
export function isUnsent(m: MenuMessage): boolean {
  return isLocalId(m.id) || m.status === 'pending' || m.status === 'failed'
}

export function attachmentCount(m: MenuMessage): number {
  if (Array.isArray(m.attachments) && m.attachments.length > 0) return m.attachments.length
  return m.file_url ? 1 : 0
}

/** Who read the message, its sender aside. */
export function readersOf(m: MenuMessage): string[] {
  return Array.isArray(m.read_by) ? m.read_by.filter((id) => id !== m.sender_id) : []
}

export function menuItems(m: MenuMessage, c: MenuContext): MenuItem[] {
  const unsent = isUnsent(m)
  const reply = !!m.thread_root_id
  const items: MenuItem[] = []
  if (!unsent) items.push({ id: 'react', label: '', dividerAfter: true })
  if (Array.isArray(m.reactions) && m.reactions.length > 0) items.push({ id: 'view-reactions', label: 'chat.viewReactions' })
  if (!c.hideReplyAction && !unsent && (!reply || m.thread_root_id === c.threadRootId)) items.push({ id: 'reply', label: 'chat.reply' })
  // A message the service never stored has no thread to open.
  if (!c.hideThreadAction && !isLocalId(m.id)) {
    items.push({ id: 'open-thread', label: (m.reply_count ?? 0) > 0 ? 'chat.viewThread' : 'chat.replyInThread' })
  }
  if (typeof m.content === 'string' && m.content.length > 0) items.push({ id: 'copy', label: 'chat.copy' })
  const files = attachmentCount(m)
  if (files > 0 && !unsent) items.push({ id: 'download', label: 'chat.downloadToDevice', several: files > 1 })
  if (!unsent && !reply) items.push({ id: 'pin', label: m.pinned_at ? 'chat.unpin' : 'chat.pin' })
  if (!unsent && c.boardReady) items.push({ id: 'add-to-board', label: 'board.addToBoard' })
  if (c.isMe && readersOf(m).length > 0) items.push({ id: 'readers', label: 'chat.readBy' })
  if (c.isMe || c.canModerate) items.push({ id: 'delete', label: 'chat.deleteMessage', dividerBefore: true, danger: true })
  return items
}
