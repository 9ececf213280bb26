// Dragging cards and columns with pointer events captured on the board's scrolling surface: a mouse or
// pen drags after a short move, a touch after a long press; one pointer point is handled per frame.
import { computed, onScopeDispose, shallowRef, watch } from 'vue'
import { edgeScroll } from './dropPosition'

export interface DragSubject {
  id: string
  kind: 'card' | 'column'
  fromColumnId?: string
}

export interface DropTarget {
  columnId: string
  index: number
}

export interface Ghost {
  x: number
  y: number
  width: number
  height: number
}

export interface Point {
  x: number
  y: number
}

export interface BoardDragOptions {
  surface: () => HTMLElement | null
  resolve: (point: Point, subject: DragSubject) => DropTarget | null
  cardScroller: (target: DropTarget) => HTMLElement | null
  onDrop: (subject: DragSubject, target: DropTarget) => void
}

export const MOUSE_START_PX = 5
export const TOUCH_SLOP_PX = 8
export const LONG_PRESS_MS = 400
export const CLICK_SWALLOW_MS = 400

export function boardDrag(options: BoardDragOptions) {
  const subject = shallowRef<DragSubject | null>(null)
  const target = shallowRef<DropTarget | null>(null)
  const ghost = shallowRef<Ghost | null>(null)
  const dragging = computed(() => subject.value !== null)
  const draggingId = computed(() => subject.value?.id ?? '')

  let pointerId: number | null = null
  let press: Point = { x: 0, y: 0 }
  let pending: { subject: DragSubject; element: HTMLElement } | null = null
  let touch = false
  let longPress: ReturnType<typeof setTimeout> | undefined
  let offset: Point = { x: 0, y: 0 }
  let point: Point | null = null
  let frame = 0
  let cancelled = false
  let swallowTimer: ReturnType<typeof setTimeout> | undefined
  let swallowing: ((event: Event) => void) | null = null

  function capture(on: boolean) {
    const surface = options.surface()
    if (!surface || pointerId === null) return
    try {
      if (on) surface.setPointerCapture(pointerId)
      else if (surface.hasPointerCapture?.(pointerId)) surface.releasePointerCapture(pointerId)
    } catch {
      // The pointer may already be gone; the drag goes on without capture.
    }
  }

  function stopSwallowing() {
    clearTimeout(swallowTimer)
    if (swallowing) document.removeEventListener('click', swallowing, true)
    swallowing = null
  }

  /** The click that follows a drag's release would open what was dragged: it is eaten. */
  function swallowClick() {
    stopSwallowing()
    swallowing = (event: Event) => {
      event.preventDefault()
      event.stopPropagation()
      stopSwallowing()
    }
    document.addEventListener('click', swallowing, true)
    swallowTimer = setTimeout(stopSwallowing, CLICK_SWALLOW_MS)
  }

  function reset() {
    if (frame) cancelAnimationFrame(frame)
    frame = 0
    window.removeEventListener('keydown', onKey, true)
    pending = null
    clearTimeout(longPress)
    cancelled = false
    point = null
    subject.value = null
    target.value = null
    ghost.value = null
    pointerId = null
  }

  function start() {
    if (!pending) return
    const { subject: taken, element } = pending
    const rect = element.getBoundingClientRect()
    pending = null
    clearTimeout(longPress)
    subject.value = taken
    target.value = null
    ghost.value = { x: press.x - offset.x, y: press.y - offset.y, width: rect.width, height: rect.height }
    capture(true)
    window.addEventListener('keydown', onKey, true)
  }

  function arm(event: PointerEvent, armed: DragSubject, element: HTMLElement, { immediate = false } = {}) {
    if (subject.value || pointerId !== null) return
    pointerId = event.pointerId
    press = { x: event.clientX, y: event.clientY }
    pending = { subject: armed, element }
    touch = event.pointerType === 'touch'
    const rect = element.getBoundingClientRect()
    offset = { x: press.x - rect.left, y: press.y - rect.top }
    if (immediate) {
      event.preventDefault()
      start()
    } else if (touch) {
      longPress = setTimeout(start, LONG_PRESS_MS)
    }
  }

  function onFrame() {
    frame = 0
    const at = point
    const held = subject.value
    point = null
    if (!at || !held || !ghost.value) return
    ghost.value = { ...ghost.value, x: at.x - offset.x, y: at.y - offset.y }
    const next = options.resolve(at, held)
    const now = target.value
    if (next?.columnId !== now?.columnId || next?.index !== now?.index) target.value = next
    let scrolled = edgeScroll(options.surface(), 'x', at.x)
    if (held.kind === 'card' && target.value) scrolled = edgeScroll(options.cardScroller(target.value), 'y', at.y) || scrolled
    if (scrolled) {
      // Held near an edge: keep scrolling and keep the target up to date.
      point ??= at
      frame ||= requestAnimationFrame(onFrame)
    }
  }

  function onPointerMove(event: PointerEvent) {
    if (event.pointerId !== pointerId) return
    if (pending) {
      const limit = touch ? TOUCH_SLOP_PX : MOUSE_START_PX
      if (Math.abs(event.clientX - press.x) <= limit && Math.abs(event.clientY - press.y) <= limit) return
      if (touch) {
        // Moved before the long press: the gesture scrolls.
        reset()
        return
      }
      start()
    }
    if (!subject.value) return
    point = { x: event.clientX, y: event.clientY }
    frame ||= requestAnimationFrame(onFrame)
  }

  function onPointerUp(event: PointerEvent) {
    if (event.pointerId !== pointerId) return
    if (cancelled) {
      reset()
      swallowClick()
      return
    }
    if (pending) {
      reset()
      return
    }
    if (!subject.value) return
    capture(false)
    const dropped = subject.value
    const at = target.value
    reset()
    swallowClick()
    if (dropped && at) options.onDrop(dropped, at)
  }

  function onPointerCancel() {
    if (subject.value) {
      capture(false)
      swallowClick()
    }
    reset()
  }

  function onKey(event: KeyboardEvent) {
    if (event.key !== 'Escape' || !subject.value) return
    event.stopPropagation()
    capture(false)
    const pointer = pointerId
    reset()
    pointerId = pointer
    cancelled = true
  }

  // While a drag runs a touch move must not scroll the surface.
  const holdTouch = (event: TouchEvent) => {
    if (!subject.value) return
    event.preventDefault()
    event.stopPropagation()
  }
  let held: HTMLElement | null = null
  watch(
    options.surface,
    (element) => {
      held?.removeEventListener('touchmove', holdTouch)
      held = element
      held?.addEventListener('touchmove', holdTouch, { passive: false })
    },
    { immediate: true, flush: 'post' },
  )

  onScopeDispose(() => {
    held?.removeEventListener('touchmove', holdTouch)
    reset()
    stopSwallowing()
  })

  return { subject, target, ghost, dragging, draggingId, arm, onPointerMove, onPointerUp, onPointerCancel }
}

export type BoardDrag = ReturnType<typeof boardDrag>
