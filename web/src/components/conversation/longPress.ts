// A press held still for half a second on a touch screen; the click that follows it is swallowed.
import { onBeforeUnmount } from 'vue'
import type { Point } from './messageModel'

export const LONG_PRESS_MS = 500
export const LONG_PRESS_SLOP_PX = 10

export function useLongPress(onFire: (point: Point, event: PointerEvent) => void, options: { slop?: boolean } = {}) {
  let timer: ReturnType<typeof setTimeout> | undefined
  let start: Point | null = null
  let fired = false

  const stop = () => {
    clearTimeout(timer)
    timer = undefined
    start = null
  }

  function onPointerDown(event: PointerEvent) {
    fired = false
    if (event.pointerType !== 'touch') return
    stop()
    const point = { x: event.clientX, y: event.clientY }
    start = point
    timer = setTimeout(() => {
      timer = undefined
      fired = true
      onFire(point, event)
    }, LONG_PRESS_MS)
  }

  function onPointerMove(event: PointerEvent) {
    if (!start || options.slop === false) return
    if (Math.hypot(event.clientX - start.x, event.clientY - start.y) > LONG_PRESS_SLOP_PX) stop()
  }

  /** True once: the click after a long press that fired must do nothing. */
  function swallowClick(event?: Event): boolean {
    if (!fired) return false
    fired = false
    event?.preventDefault()
    event?.stopPropagation()
    return true
  }

  onBeforeUnmount(stop)
  return {
    swallowClick,
    handlers: {
      onPointerdown: onPointerDown,
      onPointermove: onPointerMove,
      onPointerup: stop,
      onPointerleave: stop,
      onPointercancel: stop,
    },
  }
}
