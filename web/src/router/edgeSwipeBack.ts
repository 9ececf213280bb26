import { dispatchBack } from './backStack'

const EDGE_PX = 20
const COMMIT_PX = 60
const COMMIT_WITHIN_MS = 600
const VERTICAL_SLOP_PX = 10
const SWALLOW_CLICK_MS = 400

function startsOnIgnoredTarget(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  if (target.closest('input, textarea, [contenteditable=""], [contenteditable="true"], [data-swipe-back-ignore]'))
    return true
  return !!target.closest('[data-swipe-back-panel]')
}

/** The signed-out frame's left-edge swipe: a touch from the edge moving right dispatches back. */
export function installEdgeSwipeBack(
  element: HTMLElement,
  dispatch: () => Promise<void> = dispatchBack,
  now: () => number = () => performance.now(),
): () => void {
  let start: { x: number; y: number; at: number } | null = null

  const swallowNextClick = () => {
    const swallow = (event: Event) => {
      event.preventDefault()
      event.stopPropagation()
      window.removeEventListener('click', swallow, true)
    }
    window.addEventListener('click', swallow, true)
    setTimeout(() => window.removeEventListener('click', swallow, true), SWALLOW_CLICK_MS)
  }

  const onStart = (event: TouchEvent) => {
    start = null
    if (event.touches.length !== 1) return
    const touch = event.touches[0]
    const left = element.getBoundingClientRect().left
    if (touch.clientX - left > EDGE_PX || startsOnIgnoredTarget(event.target)) return
    start = { x: touch.clientX, y: touch.clientY, at: now() }
  }

  const onMove = (event: TouchEvent) => {
    if (!start) return
    if (event.touches.length !== 1 || now() - start.at > COMMIT_WITHIN_MS) {
      start = null
      return
    }
    const touch = event.touches[0]
    const dx = touch.clientX - start.x
    const dy = touch.clientY - start.y
    if (Math.hypot(dx, dy) > VERTICAL_SLOP_PX && Math.abs(dy) > Math.abs(dx)) {
      start = null
      return
    }
    if (dx >= COMMIT_PX) {
      start = null
      console.log('[backButton] edge swipe')
      swallowNextClick()
      void dispatch().catch((error: unknown) => console.error('[backButton] dispatch failed', error))
    }
  }

  const onEnd = () => {
    start = null
  }

  element.addEventListener('touchstart', onStart, { passive: true })
  element.addEventListener('touchmove', onMove, { passive: true })
  element.addEventListener('touchend', onEnd)
  element.addEventListener('touchcancel', onEnd)
  return () => {
    element.removeEventListener('touchstart', onStart)
    element.removeEventListener('touchmove', onMove)
    element.removeEventListener('touchend', onEnd)
    element.removeEventListener('touchcancel', onEnd)
  }
}
