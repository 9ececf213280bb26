// A text block collapsed to a few lines, with a toggle when it holds more.
import { nextTick, onBeforeUnmount, onMounted, ref } from 'vue'

export function expandableText() {
  const contentRef = ref<HTMLElement | null>(null)
  const expanded = ref(false)
  const overflowing = ref(false)
  let observer: ResizeObserver | null = null
  let alive = true

  /** Only while collapsed and laid out: when expanded the block shows everything anyway. */
  function measure(): void {
    const el = contentRef.value
    if (!el || expanded.value || el.clientHeight === 0) return
    overflowing.value = el.scrollHeight - el.clientHeight > 1
  }

  function toggle(): void {
    expanded.value = !expanded.value
    if (!expanded.value) afterCollapse()
  }

  function collapse(): void {
    expanded.value = false
    afterCollapse()
  }

  function afterCollapse(): void {
    if (contentRef.value) contentRef.value.scrollTop = 0
    void nextTick(measure)
  }

  onMounted(() => {
    measure()
    if (typeof ResizeObserver !== 'undefined' && contentRef.value) {
      observer = new ResizeObserver(() => measure())
      observer.observe(contentRef.value)
    }
    void document.fonts?.ready.then(() => alive && measure())
  })
  onBeforeUnmount(() => {
    alive = false
    observer?.disconnect()
  })

  return { contentRef, expanded, overflowing, toggle, collapse, measure }
}
