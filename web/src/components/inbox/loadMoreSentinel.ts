// Asks for the next page when the end of a list comes within reach, at most once per list end.
import { onScopeDispose, watch, type Ref } from 'vue'

export interface SentinelOptions {
  scroller: () => HTMLElement | null
  sentinel: Ref<HTMLElement | null>
  hasMore: () => boolean
  loading: () => boolean
  cursor: () => string
  onLoadMore: () => void
  rootMargin?: string
}

export function loadMoreSentinel(options: SentinelOptions) {
  let observer: IntersectionObserver | null = null
  let visible = false
  let askedFor: string | null = null

  function maybeAsk() {
    if (!visible || !options.hasMore() || options.loading()) return
    const cursor = options.cursor()
    if (cursor === askedFor) return
    askedFor = cursor
    options.onLoadMore()
  }

  function drop() {
    observer?.disconnect()
    observer = null
    visible = false
  }

  watch(
    [options.scroller, options.sentinel],
    ([root, target]) => {
      drop()
      if (!root || !target) return
      observer = new IntersectionObserver(
        (entries) => {
          visible = entries.some((e) => e.isIntersecting)
          maybeAsk()
        },
        { root, rootMargin: options.rootMargin ?? '0px 0px 400px 0px' },
      )
      observer.observe(target)
    },
    { immediate: true, flush: 'post' },
  )
  // When a page lands the last reading is stale: the new rows may have pushed the end out of reach.
  // Observing again brings a fresh reading, which asks for the next page only if the end is still near.
  watch(options.loading, (loading) => {
    if (loading || !observer) return
    const target = options.sentinel.value
    if (!target) return
    visible = false
    observer.unobserve(target)
    observer.observe(target)
  })
  onScopeDispose(drop)
}
