// The feed of board-card notifications and its unread count.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiGet, apiPost, withQuery } from '@/services/api'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { createRequestGeneration, type RequestTicket } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import { FEED_PAGE_SIZE, feedPageOf, isBoardNotification, type BoardNotification } from './feedRecords'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { usePagedFeed } from './pagedFeed'
import { isFiniteNumber, isFilledText, isRecord, signedInUserId, teamPath } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

const idOf = (item: BoardNotification) => item.id

function countOf(answer: unknown): number | null {
  return isRecord(answer) && isFiniteNumber(answer.unread_count) ? answer.unread_count : null
}

export const useBoardNotificationsStore = defineStore('boardNotifications', () => {
  const unreadCount = ref(0)
  const currentTeam = () => useWorkspacesStore().currentId
  const pages = createRequestGeneration(currentTeam)
  const counts = createRequestGeneration(currentTeam)
  // Item changes are not latest-only: a second read mark must not void the first one's items.
  const itemChanges = createRequestGeneration(currentTeam)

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

  const feed = usePagedFeed({
    currentTeam,
    guard: pages,
    request,
    keyOf: idOf,
    onPage: (ticket, page) => takeCount(ticket, page.answer),
  })
  const { items, hasMore, loading, loadingMore, error, loaded, load, loadMore } = feed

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
    const itemTicket = itemChanges.begin()
    const countTicket = counts.beginLatest()
    const answer = await apiPost(`${feedPath(countTicket.scope)}/read`, body)
    if (itemTicket.isCurrent()) markItems(read)
    takeCount(countTicket, answer)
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
    itemChanges.invalidate()
    unreadCount.value = 0
    feed.clear()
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
