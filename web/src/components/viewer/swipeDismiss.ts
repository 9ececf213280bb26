// Drag down to close: the direction is decided after a few pixels; a drag past the threshold
// dismisses, a shorter one springs back.
import { computed, ref } from 'vue'

export const DISMISS_THRESHOLD = 120
export const DECIDE_AFTER = 5
export const SNAP_BACK_MS = 220
export const SNAP_BACK_EASING = 'cubic-bezier(0.22, 0.61, 0.36, 1)'

/** What the gesture reads of a pointer event. */
export interface SwipePointer {
  clientX: number
  clientY: number
  preventDefault?: () => void
}

export interface SwipeDismissOptions<P extends SwipePointer = SwipePointer> {
  threshold?: number
  /** The element that moves; it is sprung back when a drag falls short. */
  trackEl?: () => HTMLElement | null
  shouldStart?: (event: P) => boolean
  onDismiss: () => void
  /** Runs a callback on the next frame; tests run it at once. */
  schedule?: (callback: () => void) => void
}

type Phase = 'idle' | 'deciding' | 'dragging'

export function swipeDismiss<P extends SwipePointer = SwipePointer>(options: SwipeDismissOptions<P>) {
  const threshold = options.threshold ?? DISMISS_THRESHOLD
  const schedule = options.schedule ?? ((callback: () => void) => requestAnimationFrame(callback))
  const dragging = ref(false)
  const dragY = ref(0)
  const didDrag = ref(false)
  const progress = computed(() => Math.min(1, dragY.value / (2 * threshold)))
  const transform = computed(() => (dragY.value > 0 ? `translate3d(0, ${dragY.value}px, 0)` : ''))

  let phase: Phase = 'idle'
  let startX = 0
  let startY = 0
  let pendingY: number | null = null
  let snap: Animation | null = null

  const stopSnap = () => {
    snap?.cancel()
    snap = null
  }

  function onPointerDown(event: P): void {
    didDrag.value = false
    stopSnap()
    if (options.shouldStart && !options.shouldStart(event)) {
      phase = 'idle'
      return
    }
    phase = 'deciding'
    startX = event.clientX
    startY = event.clientY
  }

  function onPointerMove(event: P): void {
    if (phase === 'deciding') {
      const dx = event.clientX - startX
      const dy = event.clientY - startY
      if (Math.hypot(dx, dy) < DECIDE_AFTER) return
      if (dy > 0 && Math.abs(dy) > Math.abs(dx)) {
        phase = 'dragging'
        dragging.value = true
        didDrag.value = true
        startY = event.clientY
      } else {
        phase = 'idle'
      }
      return
    }
    if (phase !== 'dragging') return
    event.preventDefault?.()
    const first = pendingY === null
    pendingY = Math.max(0, event.clientY - startY)
    if (first)
      schedule(() => {
        if (pendingY !== null && phase === 'dragging') dragY.value = pendingY
        pendingY = null
      })
  }

  function onPointerEnd(): void {
    const wasDragging = phase === 'dragging'
    phase = 'idle'
    dragging.value = false
    if (!wasDragging) return
    // A move still waiting for its frame counts.
    const distance = pendingY ?? dragY.value
    pendingY = null
    if (distance > threshold) {
      dragY.value = distance
      options.onDismiss()
      return
    }
    dragY.value = 0
    const el = options.trackEl?.()
    if (el && distance > 0 && typeof el.animate === 'function') {
      snap = el.animate([{ transform: `translate3d(0, ${distance}px, 0)` }, { transform: 'translate3d(0, 0, 0)' }], {
        duration: SNAP_BACK_MS,
        easing: SNAP_BACK_EASING,
      })
      snap.onfinish = () => (snap = null)
      snap.finished?.catch(() => undefined)
    }
  }

  function cancel(): void {
    phase = 'idle'
    pendingY = null
    stopSnap()
    dragging.value = false
    dragY.value = 0
  }

  return { dragging, dragY, progress, transform, didDrag, onPointerDown, onPointerMove, onPointerEnd, cancel }
}
