// Records of the two feeds (inbox and board notifications), their checks, and paging by key.
import { isFilledText, isRecord, isText, type Json } from './storeSupport'

export const FEED_PAGE_SIZE = 30

export type InboxKind = 'mention' | 'reaction' | 'thread_reply'
export type InboxFilter = 'all' | InboxKind
export const INBOX_KINDS: readonly InboxKind[] = ['mention', 'reaction', 'thread_reply']
export const INBOX_FILTERS: readonly InboxFilter[] = ['all', ...INBOX_KINDS]

export interface InboxItem {
  cursor_id: string
  kind: InboxKind
  event_at: string
  is_unread: boolean
  channel_id: string
  channel_name: string
  actor_id: string
  actor_name: string
  message_id: string
  [key: string]: unknown
}

export interface BoardNotification {
  id: string
  card_id: string
  created_at: string
  is_unread: boolean
  kind: string
  [key: string]: unknown
}

/** A cached inbox item has the ten fields the feed reads, with their types. */
export function isCachedInboxItem(value: unknown): value is InboxItem {
  if (!isRecord(value)) return false
  return (
    isFilledText(value.cursor_id) &&
    INBOX_KINDS.includes(value.kind as InboxKind) &&
    isText(value.event_at) &&
    typeof value.is_unread === 'boolean' &&
    isText(value.channel_id) &&
    isText(value.channel_name) &&
    isText(value.actor_id) &&
    isText(value.actor_name) &&
    isText(value.message_id)
  )
}

export function isInboxItem(value: unknown): value is InboxItem {
  return isRecord(value) && isFilledText(value.cursor_id)
}

export function isBoardNotification(value: unknown): value is BoardNotification {
  return isRecord(value) && isFilledText(value.id)
}

export interface FeedPage<T> {
  items: T[]
  hasMore: boolean
  answer: Json
}

/** The items of a feed answer that pass `accept`; an answer without a list is a failure. */
export function feedPageOf<T>(answer: unknown, accept: (value: unknown) => value is T, where: string): FeedPage<T> {
  if (!isRecord(answer) || !Array.isArray(answer.items)) throw new Error(`${where}: the answer holds no item list`)
  const items = answer.items.filter(accept)
  if (items.length !== answer.items.length) console.warn(`[feeds] ignored malformed items in ${where}`)
  return { items, hasMore: answer.has_more === true, answer }
}

/** Appends the items whose key is not held yet. */
export function appendNew<T>(held: readonly T[], page: readonly T[], key: (item: T) => string): T[] {
  const seen = new Set(held.map(key))
  const fresh = page.filter((item) => {
    const k = key(item)
    if (seen.has(k)) return false
    seen.add(k)
    return true
  })
  return fresh.length ? [...held, ...fresh] : (held as T[])
}
