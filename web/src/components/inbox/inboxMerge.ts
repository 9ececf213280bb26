// The inbox list: which feeds are shown, their merge under a cut-off, which feed pages next, and the error.
import type { BoardNotification, InboxFilter, InboxItem } from '@/stores/feedRecords'

export type FeedKind = 'chat' | 'board'

export interface FeedState<T> {
  items: readonly T[]
  hasMore: boolean
  loadingMore: boolean
  loaded: boolean
  error: string
}

export type InboxEntry =
  | { kind: 'chat'; key: string; at: number; item: InboxItem }
  | { kind: 'board'; key: string; at: number; item: BoardNotification }

export interface InboxFeeds {
  chat: FeedState<InboxItem>
  board: FeedState<BoardNotification>
}

const chatEntry = (item: InboxItem): InboxEntry => ({ kind: 'chat', key: `chat:${item.cursor_id}`, at: Date.parse(item.event_at), item })
const boardEntry = (item: BoardNotification): InboxEntry => ({ kind: 'board', key: `board:${item.id}`, at: Date.parse(item.created_at), item })

export function shownFeeds(boards: boolean, filter: InboxFilter): FeedKind[] {
  if (boards) return ['board']
  return filter === 'all' ? ['chat', 'board'] : ['chat']
}

function lastAt(feeds: InboxFeeds, kind: FeedKind): number | null {
  if (kind === 'chat') {
    const last = feeds.chat.items[feeds.chat.items.length - 1]
    return last ? Date.parse(last.event_at) : null
  }
  const last = feeds.board.items[feeds.board.items.length - 1]
  return last ? Date.parse(last.created_at) : null
}

/** The latest oldest-item time among shown feeds that have more pages; nothing older may show yet. */
export function cutOff(feeds: InboxFeeds, shown: readonly FeedKind[]): number {
  let cut = -Infinity
  for (const kind of shown) {
    const at = lastAt(feeds, kind)
    if (feeds[kind].hasMore && at !== null) cut = Math.max(cut, at)
  }
  return cut
}

export function inboxEntries(feeds: InboxFeeds, shown: readonly FeedKind[]): InboxEntry[] {
  if (shown.length === 1) return shown[0] === 'board' ? feeds.board.items.map(boardEntry) : feeds.chat.items.map(chatEntry)
  const cut = cutOff(feeds, shown)
  return [...feeds.chat.items.map(chatEntry), ...feeds.board.items.map(boardEntry)]
    .filter((e) => e.at >= cut)
    .sort((a, b) => b.at - a.at)
}

/** The shown feed whose oldest item sets the cut-off asks for its next page. */
export function feedToPage(feeds: InboxFeeds, shown: readonly FeedKind[]): FeedKind | null {
  const cut = cutOff(feeds, shown)
  return shown.find((kind) => feeds[kind].hasMore && lastAt(feeds, kind) === cut) ?? null
}

/** Every failing shown feed's error, once each, so a failing second feed never hides behind the first. */
export function inboxErrors(feeds: InboxFeeds, shown: readonly FeedKind[]): string[] {
  return [...new Set(shown.map((kind) => feeds[kind].error).filter((e) => e !== ''))]
}

export const hasMoreShown = (feeds: InboxFeeds, shown: readonly FeedKind[]) => shown.some((k) => feeds[k].hasMore)
export const loadingMoreShown = (feeds: InboxFeeds, shown: readonly FeedKind[]) => shown.some((k) => feeds[k].loadingMore)
export const allLoaded = (feeds: InboxFeeds, shown: readonly FeedKind[]) => shown.every((k) => feeds[k].loaded)

/** Whether "Mark all read" has anything to do among the shown feeds. */
export function anyUnread(feeds: InboxFeeds, shown: readonly FeedKind[], boardUnread: number): boolean {
  return shown.some((k) => (k === 'chat' ? feeds.chat.items.some((i) => i.is_unread) : boardUnread > 0))
}
