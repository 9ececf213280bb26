// The feed of mentions, reactions and thread replies addressed to the user, paged, with the first
// page of the "all" feed kept for the next start.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiGet, withQuery } from '@/services/api'
import { parseStoredList } from '@/services/storage/keyValueStore'
import { storageKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import {
  FEED_PAGE_SIZE,
  feedPageOf,
  INBOX_FILTERS,
  isCachedInboxItem,
  isInboxItem,
  type InboxFilter,
  type InboxItem,
} from './feedRecords'
import { usePagedFeed } from './pagedFeed'
import { readPref, signedInUserId, teamPath, writePref } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

const cursorOf = (item: InboxItem) => item.cursor_id

export const useInboxStore = defineStore('inbox', () => {
  const filter = ref<InboxFilter>('all')
  const openedCursorId = ref<string | null>(null)
  // Rises with each reaction or thread reply the socket brings: the open inbox reloads on it.
  const arrivals = ref(0)
  const currentTeam = () => useWorkspacesStore().currentId
  const answers = createRequestGeneration(currentTeam)

  const kindQuery = () => (filter.value === 'all' ? undefined : filter.value)
  const cacheKey = (team: string) => {
    const user = signedInUserId()
    return user ? storageKeys.inbox(team, user) : ''
  }

  async function cacheFirstPage(team: string, list: readonly InboxItem[]): Promise<void> {
    const key = cacheKey(team)
    if (key) await writePref(key, JSON.stringify(list.slice(0, FEED_PAGE_SIZE)))
  }

  async function request(ticket: RequestTicket<string>, before?: InboxItem) {
    const path = withQuery(`${teamPath(ticket.scope)}/mentions`, {
      kind: kindQuery(),
      limit: FEED_PAGE_SIZE,
      before: before?.event_at,
      before_id: before?.cursor_id,
    })
    // The filter is read when the request leaves: a later change does not relabel its page.
    const requested = filter.value
    return { ...feedPageOf(await apiGet(path), isInboxItem, '/mentions'), filter: requested }
  }

  const feed = usePagedFeed({
    currentTeam,
    guard: answers,
    request,
    keyOf: cursorOf,
    onPage: (ticket, page, first) => {
      if (first && page.filter === 'all') void cacheFirstPage(ticket.scope, page.items)
    },
  })
  const { items, hasMore, loading, loadingMore, error, loaded, load, loadMore } = feed

  async function restoreOffline(): Promise<void> {
    const team = currentTeam()
    if (!team || filter.value !== 'all' || loaded.value || items.value.length > 0) return
    const key = cacheKey(team)
    if (!key) return
    const ticket = answers.begin()
    const cached = parseStoredList(await readPref(key)).filter(isCachedInboxItem)
    if (ticket.isCurrent() && filter.value === 'all' && !loaded.value && items.value.length === 0) items.value = cached
  }

  async function setFilter(next: InboxFilter): Promise<void> {
    if (next === filter.value || !INBOX_FILTERS.includes(next)) return
    filter.value = next
    items.value = []
    hasMore.value = false
    loaded.value = false
    await load()
  }

  function noteOpened(cursor: string): void {
    openedCursorId.value = cursor
  }

  function noteArrival(): void {
    arrivals.value++
  }

  const hasUnreadReaction = (channel: string) =>
    items.value.some((i) => i.channel_id === channel && i.kind === 'reaction' && i.is_unread)

  async function markChannelRead(channel: string): Promise<void> {
    const team = currentTeam()
    const readIn = (list: readonly InboxItem[]) =>
      list.some((i) => i.channel_id === channel && i.is_unread)
        ? list.map((i) => (i.channel_id === channel && i.is_unread ? { ...i, is_unread: false } : i))
        : null
    const shown = readIn(items.value)
    if (shown) items.value = shown
    if (!team) return
    // The kept page is the "all" feed, whichever filter is on screen.
    if (filter.value === 'all') {
      if (shown) await cacheFirstPage(team, shown)
      return
    }
    const key = cacheKey(team)
    const cached = key ? readIn(parseStoredList(await readPref(key)).filter(isCachedInboxItem)) : null
    if (cached) await cacheFirstPage(team, cached)
  }

  function reset(): void {
    answers.invalidate()
    feed.clear()
    filter.value = 'all'
    openedCursorId.value = null
  }

  return {
    items,
    filter,
    openedCursorId,
    loading,
    loadingMore,
    hasMore,
    error,
    loaded,
    load,
    loadMore,
    restoreOffline,
    setFilter,
    noteOpened,
    arrivals,
    noteArrival,
    hasUnreadReaction,
    markChannelRead,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useInboxStore().reset() }, 'inbox')
