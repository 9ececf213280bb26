// The heights of the chrome laid over the message list, so the list can pad its ends by them.
import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'

export function chromeHeights(top: Ref<HTMLElement | null>, bottom: Ref<HTMLElement | null>) {
  const topHeight = ref(0)
  const bottomHeight = ref(0)
  let observer: ResizeObserver | null = null

  function measure(): void {
    topHeight.value = Math.round(top.value?.getBoundingClientRect().height ?? 0)
    bottomHeight.value = Math.round(bottom.value?.getBoundingClientRect().height ?? 0)
  }

  onMounted(() => {
    measure()
    if (typeof ResizeObserver === 'undefined') return
    observer = new ResizeObserver(measure)
    if (top.value) observer.observe(top.value)
    if (bottom.value) observer.observe(bottom.value)
  })
  onBeforeUnmount(() => observer?.disconnect())

  return { topHeight, bottomHeight, measure }
}
