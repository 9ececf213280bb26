// The feed of mentions, reactions and thread replies addressed to the user, paged, with the first
// page of the "all" feed kept for the next start.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { apiGet, withQuery } from '@/services/api'
import { parseStoredList } from '@/services/storage/keyValueStore'
import { storageKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import {
  appendNew,
  FEED_PAGE_SIZE,
  feedPageOf,
  INBOX_FILTERS,
  isCachedInboxItem,
  isInboxItem,
  type InboxFilter,
  type InboxItem,
} from './feedRecords'
import { loadErrorText, readPref, signedInUserId, teamPath, writePref } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

const cursorOf = (item: InboxItem) => item.cursor_id

export const useInboxStore = defineStore('inbox', () => {
  const items = shallowRef<InboxItem[]>([])
  const filter = ref<InboxFilter>('all')
  const openedCursorId = ref<string | null>(null)
  const loading = ref(false)
  const loadingMore = ref(false)
  const hasMore = ref(false)
  const error = ref('')
  const loaded = ref(false)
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
    return feedPageOf(await apiGet(path), isInboxItem, '/mentions')
  }

  async function load(options: { background?: boolean } = {}): Promise<void> {
    if (!currentTeam()) return
    const background = options.background === true
    const ticket = answers.beginLatest()
    const loadedFilter = filter.value
    // A page still on its way belongs to the list this load replaces.
    loadingMore.value = false
    if (!background) loading.value = true
    try {
      const page = await request(ticket)
      if (!ticket.isCurrent()) return
      items.value = page.items
      hasMore.value = page.hasMore
      error.value = ''
      if (loadedFilter === 'all') void cacheFirstPage(ticket.scope, page.items)
    } catch (failure) {
      if (!background && ticket.isCurrent()) error.value = loadErrorText(failure)
    } finally {
      if (ticket.isCurrent()) {
        if (!background) loading.value = false
        loaded.value = true
      }
    }
  }

  async function loadMore(): Promise<void> {
    const last = items.value[items.value.length - 1]
    if (!currentTeam() || !last || !hasMore.value || loading.value || loadingMore.value) return
    const ticket = answers.begin()
    loadingMore.value = true
    try {
      const page = await request(ticket, last)
      if (!ticket.isCurrent()) return
      items.value = appendNew(items.value, page.items, cursorOf)
      hasMore.value = page.hasMore
      // A page that arrives after a failed one clears that failure's text.
      error.value = ''
    } catch (failure) {
      if (ticket.isCurrent()) error.value = loadErrorText(failure)
    } finally {
      if (ticket.isCurrent()) loadingMore.value = false
    }
  }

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
    items.value = []
    filter.value = 'all'
    openedCursorId.value = null
    loading.value = false
    loadingMore.value = false
    hasMore.value = false
    error.value = ''
    loaded.value = false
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
    markChannelRead,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useInboxStore().reset() }, 'inbox')
