// The paging of a team feed: a first page that replaces the list, older pages after its last item,
// and the loading and error state a screen shows. The feed's store says how a page is asked for
// and what else a page carries (a count, a copy kept for the next start).
import { ref, shallowRef } from 'vue'
import type { RequestGeneration, RequestTicket } from '@/utils/requestGeneration'
import { appendNew, type FeedPage } from './feedRecords'
import { loadErrorText } from './storeSupport'

export interface PagedFeedSource<T, P extends FeedPage<T> = FeedPage<T>> {
  currentTeam: () => string
  guard: RequestGeneration<string>
  request(ticket: RequestTicket<string>, before?: T): Promise<P>
  keyOf(item: T): string
  /** Every page that is applied, first or older. */
  onPage?(ticket: RequestTicket<string>, page: P, first: boolean): void
}

export function usePagedFeed<T, P extends FeedPage<T> = FeedPage<T>>(source: PagedFeedSource<T, P>) {
  const items = shallowRef<T[]>([])
  const hasMore = ref(false)
  const loading = ref(false)
  const loadingMore = ref(false)
  const error = ref('')
  const loaded = ref(false)

  async function load(options: { background?: boolean } = {}): Promise<void> {
    if (!source.currentTeam()) return
    const background = options.background === true
    const ticket = source.guard.beginLatest()
    // A page still on its way belongs to the list this load replaces.
    loadingMore.value = false
    if (!background) loading.value = true
    try {
      const page = await source.request(ticket)
      if (!ticket.isCurrent()) return
      items.value = page.items
      hasMore.value = page.hasMore
      error.value = ''
      source.onPage?.(ticket, page, true)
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
    if (!source.currentTeam() || !last || !hasMore.value || loading.value || loadingMore.value) return
    const ticket = source.guard.begin()
    loadingMore.value = true
    try {
      const page = await source.request(ticket, last)
      if (!ticket.isCurrent()) return
      items.value = appendNew(items.value, page.items, source.keyOf)
      hasMore.value = page.hasMore
      // A page that arrives after a failed one clears that failure's text.
      error.value = ''
      source.onPage?.(ticket, page, false)
    } catch (failure) {
      if (ticket.isCurrent()) error.value = loadErrorText(failure)
    } finally {
      if (ticket.isCurrent()) loadingMore.value = false
    }
  }

  function clear(): void {
    items.value = []
    hasMore.value = false
    loading.value = false
    loadingMore.value = false
    error.value = ''
    loaded.value = false
  }

  return { items, hasMore, loading, loadingMore, error, loaded, load, loadMore, clear }
}
