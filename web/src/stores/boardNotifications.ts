// The feed of board-card notifications and its unread count.
import { defineStore } from 'pinia'
import { ref, shallowRef } from 'vue'
import { apiGet, apiPost, withQuery } from '@/services/api'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import { appendNew, FEED_PAGE_SIZE, feedPageOf, isBoardNotification, type BoardNotification } from './feedRecords'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { isFiniteNumber, isFilledText, isRecord, loadErrorText, signedInUserId, teamPath } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

const idOf = (item: BoardNotification) => item.id

function countOf(answer: unknown): number | null {
  return isRecord(answer) && isFiniteNumber(answer.unread_count) ? answer.unread_count : null
}

export const useBoardNotificationsStore = defineStore('boardNotifications', () => {
  const items = shallowRef<BoardNotification[]>([])
  const hasMore = ref(false)
  const unreadCount = ref(0)
  const loading = ref(false)
  const loadingMore = ref(false)
  const error = ref('')
  const loaded = ref(false)
  const currentTeam = () => useWorkspacesStore().currentId
  const pages = createRequestGeneration(currentTeam)
  const counts = createRequestGeneration(currentTeam)

  const feedPath = (team: string) => `${teamPath(team)}/board-notifications`

  function takeCount(ticket: RequestTicket<string>, answer: unknown): void {
    const count = countOf(answer)
    if (count !== null && ticket.isCurrent()) unreadCount.value = count
  }

  async function request(ticket: RequestTicket<string>, before?: BoardNotification) {
    const path = withQuery(feedPath(ticket.scope), {
      limit: FEED_PAGE_SIZE,
      before: before?.created_at,
      before_id: before?.id,
    })
    return feedPageOf(await apiGet(path), isBoardNotification, '/board-notifications')
  }

  async function load(options: { background?: boolean } = {}): Promise<void> {
    if (!currentTeam()) return
    const background = options.background === true
    const ticket = pages.beginLatest()
    loadingMore.value = false
    if (!background) loading.value = true
    try {
      const page = await request(ticket)
      if (!ticket.isCurrent()) return
      items.value = page.items
      hasMore.value = page.hasMore
      error.value = ''
      takeCount(ticket, page.answer)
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
    const ticket = pages.begin()
    loadingMore.value = true
    try {
      const page = await request(ticket, last)
      if (!ticket.isCurrent()) return
      items.value = appendNew(items.value, page.items, idOf)
      hasMore.value = page.hasMore
      // A page that arrives after a failed one clears that failure's text.
      error.value = ''
      takeCount(ticket, page.answer)
    } catch (failure) {
      if (ticket.isCurrent()) error.value = loadErrorText(failure)
    } finally {
      if (ticket.isCurrent()) loadingMore.value = false
    }
  }

  async function refreshCount(): Promise<void> {
    if (!currentTeam()) return
    const ticket = counts.beginLatest()
    try {
      takeCount(ticket, await apiGet(`${feedPath(ticket.scope)}/unread_count`))
    } catch {
      // The count shown stays until the next refresh.
    }
  }

  function markItems(read: (item: BoardNotification) => boolean): void {
    if (!items.value.some((i) => i.is_unread && read(i))) return
    items.value = items.value.map((i) => (i.is_unread && read(i) ? { ...i, is_unread: false } : i))
  }

  async function post(body: Record<string, unknown>, read: (item: BoardNotification) => boolean): Promise<void> {
    const ticket = counts.beginLatest()
    const answer = await apiPost(`${feedPath(ticket.scope)}/read`, body)
    if (!ticket.isCurrent()) return
    markItems(read)
    takeCount(ticket, answer)
  }

  async function markRead(id: string): Promise<void> {
    if (!currentTeam() || !items.value.some((i) => i.id === id && i.is_unread)) return
    await post({ ids: [id] }, (i) => i.id === id)
  }

  async function markCardRead(card: string): Promise<void> {
    if (!currentTeam() || !card || unreadCount.value === 0) return
    await post({ card_id: card }, (i) => i.card_id === card).catch(() => undefined)
  }

  async function markAllRead(): Promise<void> {
    if (!currentTeam()) return
    await post({}, () => true)
  }

  const subscribe = sharedFrameListener((frame: ServerFrame) => {
    if (frame.type !== 'board_notifications_changed') return
    const user = frame.payload.user_id
    if (!isFilledText(user)) return ignoreFrame('board_notifications_changed', 'no user')
    if (user !== signedInUserId()) return
    if (loaded.value) void load({ background: true })
    else void refreshCount()
  })

  function reset(): void {
    pages.invalidate()
    counts.invalidate()
    items.value = []
    hasMore.value = false
    unreadCount.value = 0
    loading.value = false
    loadingMore.value = false
    error.value = ''
    loaded.value = false
  }

  return {
    items,
    hasMore,
    unreadCount,
    loading,
    loadingMore,
    error,
    loaded,
    load,
    loadMore,
    refreshCount,
    markRead,
    markCardRead,
    markAllRead,
    subscribe,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useBoardNotificationsStore().reset() }, 'boardNotifications')
