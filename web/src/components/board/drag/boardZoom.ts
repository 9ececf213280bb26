// Zooming the board's strip: steps by buttons, keys and wheel turns (animated), smooth scaling by a fine
// wheel or a pinch (immediate), always keeping the content under the anchor in place.
import { nextTick, onScopeDispose, ref, watch } from 'vue'
import { prefersReducedMotion } from '@/components/ui/reducedMotion'
import { anchoredScrollLeft, clampScale, easeOutCubic, stepScale, wheelZoom, ZOOM_ANIMATION_MS } from './zoomSteps'

export interface BoardZoomOptions {
  surface: () => HTMLElement | null
  onPinchStart?: () => void
}

const touchDistance = (touches: TouchList) =>
  Math.hypot(touches[0].clientX - touches[1].clientX, touches[0].clientY - touches[1].clientY)

export function boardZoom(options: BoardZoomOptions) {
  const scale = ref(1)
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

  async function applyAnchored(next: number, anchorX: number) {
    const surface = options.surface()
    const from = scale.value
    if (!surface) {
      scale.value = next
      return
    }
    const view = { scrollLeft: surface.scrollLeft, left: surface.getBoundingClientRect().left }
    scale.value = next
    await nextTick()
    surface.scrollLeft = anchoredScrollLeft(view, anchorX, from, next)
  }

  const centre = () => {
    const rect = options.surface()?.getBoundingClientRect()
    return rect ? rect.left + rect.width / 2 : 0
  }

  function setImmediate(value: number, anchorX: number) {
    stopAnimation()
    const next = clampScale(value)
    requested = next
    if (next !== scale.value) void applyAnchored(next, anchorX)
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
    if (event.touches.length < 2) pinch = null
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
  })

  return { scale, zoomIn, zoomOut, reset }
}

export type BoardZoom = ReturnType<typeof boardZoom>
