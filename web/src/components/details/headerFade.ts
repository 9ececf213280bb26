// A header that fades in as its scroller moves: progress 0..1 between two scroll offsets, read every
// frame while attached.
import { computed, onScopeDispose, ref } from 'vue'
import { prefersReducedMotion } from '@/components/ui/reducedMotion'

export interface FadeRange {
  start?: number
  end?: number
}

/** The progress for a scroll position; pure, so the rule reads and tests as a table. */
export function fadeProgress(
  m: { scrollTop: number; scrollHeight: number; clientHeight: number },
  { start = 88, end = 128 }: FadeRange,
  reduced: boolean,
): number {
  const range = Math.max(0, m.scrollHeight - m.clientHeight)
  if (range <= 24) return 0
  const stop = Math.min(end, range)
  const from = Math.min(start, stop - 16)
  if (reduced) return m.scrollTop >= stop ? 1 : 0
  if (stop === from) return m.scrollTop >= stop ? 1 : 0
  return Math.min(1, Math.max(0, (m.scrollTop - from) / (stop - from)))
}

export function headerFade(scroller: () => HTMLElement | null, range: FadeRange = {}) {
  const progress = ref(0)
  let el: HTMLElement | null = null
  let frame = 0
  let reduced = false

  function store(next: number) {
    if (next === 0 || next === 1) progress.value = next
    else {
      const rounded = Math.round(next * 1000) / 1000
      if (Math.abs(rounded - progress.value) >= 0.0005) progress.value = rounded
    }
  }

  function tick() {
    if (!el) return
    store(fadeProgress(el, range, reduced))
    frame = requestAnimationFrame(tick)
  }

  function attach() {
    const next = scroller()
    if (!next || next === el) return
    detach()
    el = next
    reduced = prefersReducedMotion()
    tick()
  }

  function detach() {
    cancelAnimationFrame(frame)
    frame = 0
    el = null
    progress.value = 0
  }

  onScopeDispose(detach)
  const fadeStyle = computed(() => ({ opacity: progress.value, visibility: progress.value < 0.01 ? ('hidden' as const) : undefined }))
  const titleStyle = computed(() => ({ ...fadeStyle.value, transform: `translateY(${(1 - progress.value) * 6}px)` }))
  return { progress, fadeStyle, titleStyle, attach, detach }
}
