// Zooming the board's strip: steps by buttons, keys and wheel turns (animated), smooth scaling by a fine
// wheel or a pinch (immediate), always keeping the content under the anchor in place.
// A fine wheel or a pinch sends a scale for every event; laying the whole strip out again for each
// costs a long frame on a large board. While such a gesture runs the laid-out strip is only scaled
// as a picture (`preview`), and its layout takes the scale once the gesture settles.
import { computed, nextTick, onScopeDispose, ref, watch } from 'vue'
import { prefersReducedMotion } from '@/components/ui/reducedMotion'
import { anchoredScrollLeft, clampScale, easeOutCubic, stepScale, wheelZoom, ZOOM_ANIMATION_MS } from './zoomSteps'

export interface BoardZoomOptions {
  surface: () => HTMLElement | null
  onPinchStart?: () => void
}

const touchDistance = (touches: TouchList) =>
  Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY)

/** How long a fine wheel rests before its scale is laid out. */
export const ZOOM_SETTLE_MS = 150

export function boardZoom(options: BoardZoomOptions) {
  /** The scale the board is seen at. */
  const scale = ref(1)
  /** The scale the strip is laid out at; differs from `scale` only during a gesture. */
  const layoutScale = ref(1)
  /** Sideways shift of the picture while it previews a scale, in the strip's pixels. */
  const shift = ref(0)
  let settleTimer: ReturnType<typeof setTimeout> | undefined
  let requested = 1
  let pinch: { distance: number; scale: number } | null = null
  let animation: { frame: number; finish: () => void } | null = null

  function stopAnimation() {
    if (!animation) return
    cancelAnimationFrame(animation.frame)
    const { finish } = animation
    animation = null
    finish()
  }

  /** Shows `next` with the content under anchorX kept in place: laid out, or as a picture until settled. */
  async function applyAnchored(next: number, anchorX: number, laidOut = true) {
    clearTimeout(settleTimer)
    const surface = options.surface()
    const from = scale.value
    scale.value = next
    if (!surface) {
      layoutScale.value = next
      shift.value = 0
      return
    }
    // The picture's shift counts as scrolled back by as much.
    const view = { scrollLeft: surface.scrollLeft - shift.value, left: surface.getBoundingClientRect().left }
    const target = anchoredScrollLeft(view, anchorX, from, next)
    if (!laidOut) {
      shift.value = surface.scrollLeft - target
      settleTimer = setTimeout(settle, ZOOM_SETTLE_MS)
      return
    }
    layoutScale.value = next
    shift.value = 0
    await nextTick()
    surface.scrollLeft = target
  }

  const settle = () => applyAnchored(scale.value, 0)

  const preview = computed(() =>
    scale.value === layoutScale.value && shift.value === 0
      ? undefined
      : { transform: `translateX(${shift.value}px) scale(${scale.value / layoutScale.value})`, transformOrigin: '0 0', willChange: 'transform' },
  )

  const centre = () => {
    const rect = options.surface()?.getBoundingClientRect()
    return rect ? rect.left + rect.width / 2 : 0
  }

  function setImmediate(value: number, anchorX: number) {
    stopAnimation()
    const next = clampScale(value)
    requested = next
    if (next !== scale.value) void applyAnchored(next, anchorX, false)
  }

  function setAnimated(value: number, anchorX = centre()): Promise<void> {
    stopAnimation()
    const to = clampScale(value)
    requested = to
    if (prefersReducedMotion()) return applyAnchored(to, anchorX)
    const from = scale.value
    return new Promise((resolve) => {
      const began = performance.now()
      const run = { frame: 0, finish: resolve }
      const step = (now: number) => {
        const progress = Math.min(1, (now - began) / ZOOM_ANIMATION_MS)
        void applyAnchored(from + (to - from) * easeOutCubic(progress), anchorX)
        if (progress < 1) {
          run.frame = requestAnimationFrame(step)
        } else {
          animation = null
          resolve()
        }
      }
      animation = run
      run.frame = requestAnimationFrame(step)
    })
  }

  const zoomIn = (anchorX?: number) => setAnimated(stepScale(requested, 1), anchorX)
  const zoomOut = (anchorX?: number) => setAnimated(stepScale(requested, -1), anchorX)
  const reset = () => setAnimated(1)

  function onWheel(event: WheelEvent) {
    if (!event.ctrlKey) return
    event.preventDefault()
    const zoom = wheelZoom(event, scale.value)
    if (!zoom) return
    if (zoom.kind === 'step') void (zoom.direction > 0 ? zoomIn(event.clientX) : zoomOut(event.clientX))
    else setImmediate(zoom.scale, event.clientX)
  }

  function onTouchStart(event: TouchEvent) {
    if (event.touches.length !== 2) return
    pinch = { distance: touchDistance(event.touches) || 1, scale: scale.value }
    stopAnimation()
    options.onPinchStart?.()
  }

  function onTouchMove(event: TouchEvent) {
    if (!pinch || event.touches.length !== 2) return
    event.preventDefault()
    const midpoint = (event.touches[0].clientX + event.touches[1].clientX) / 2
    setImmediate((pinch.scale * touchDistance(event.touches)) / pinch.distance, midpoint)
  }

  function onTouchEnd(event: TouchEvent) {
    if (event.touches.length >= 2 || !pinch) return
    pinch = null
    void settle()
  }

  const listeners: Array<[string, EventListener, AddEventListenerOptions]> = [
    ['wheel', onWheel as EventListener, { passive: false }],
    ['touchstart', onTouchStart as EventListener, { passive: true }],
    ['touchmove', onTouchMove as EventListener, { passive: false }],
    ['touchend', onTouchEnd as EventListener, { passive: true }],
    ['touchcancel', onTouchEnd as EventListener, { passive: true }],
  ]
  let held: HTMLElement | null = null
  const detach = () => listeners.forEach(([name, listener]) => held?.removeEventListener(name, listener))
  watch(
    options.surface,
    (element) => {
      detach()
      held = element
      listeners.forEach(([name, listener, how]) => held?.addEventListener(name, listener, how))
    },
    { immediate: true, flush: 'post' },
  )
  onScopeDispose(() => {
    detach()
    stopAnimation()
    clearTimeout(settleTimer)
  })

  return { scale, layoutScale, preview, zoomIn, zoomOut, reset }
}

export type BoardZoom = ReturnType<typeof boardZoom>
