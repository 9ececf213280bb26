export interface Point {
  x: number
  y: number
}

/** The click's point, or nothing for keyboard activation or a missing event. */
export function clickPoint(event?: MouseEvent | PointerEvent | null): Point | undefined {
  if (!event) return undefined
  const { clientX: x, clientY: y } = event
  if (!Number.isFinite(x) || !Number.isFinite(y)) return undefined
  if (event.detail === 0 && x === 0 && y === 0) return undefined
  return { x, y }
}

export function hasFinePointer(): boolean {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return false
  return window.matchMedia('(pointer: fine)').matches
}
