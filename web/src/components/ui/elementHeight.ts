import { onMounted, onUnmounted, onUpdated, ref } from 'vue'

/** The element's offset height, kept current by one resize observer that follows the element. */
export function elementHeight(element: () => HTMLElement | null | undefined) {
  const height = ref(0)
  let observer: ResizeObserver | null = null
  let observed: HTMLElement | null = null

  const measure = () => {
    height.value = element()?.offsetHeight ?? 0
  }

  const follow = () => {
    const current = element() ?? null
    if (current === observed) return
    observer?.disconnect()
    observed = current
    if (current) observer?.observe(current)
    measure()
  }

  onMounted(() => {
    if (typeof ResizeObserver !== 'undefined') observer = new ResizeObserver(measure)
    follow()
    measure()
  })
  onUpdated(follow)
  onUnmounted(() => observer?.disconnect())
  return { height, measure }
}
