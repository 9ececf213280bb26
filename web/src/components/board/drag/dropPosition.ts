// Where a dragged item lands, and the auto-scroll near a scroller's edges.

export type Axis = 'x' | 'y'

export const EDGE_ZONE_PX = 56
export const SCROLL_STEP_PX = 12

/** The index of the first element whose midpoint on the axis lies past the coordinate; the count when none does. */
export function dropIndexAt(elements: ArrayLike<Element>, coordinate: number, axis: Axis): number {
  for (let i = 0; i < elements.length; i++) {
    const rect = elements[i].getBoundingClientRect()
    const middle = axis === 'x' ? rect.left + rect.width / 2 : rect.top + rect.height / 2
    if (middle > coordinate) return i
  }
  return elements.length
}

/** Scrolls one step when the coordinate is near an edge; true when the scroll position moved. */
export function edgeScroll(element: Element | null | undefined, axis: Axis, coordinate: number): boolean {
  if (!element) return false
  const rect = element.getBoundingClientRect()
  const start = axis === 'x' ? rect.left : rect.top
  const end = axis === 'x' ? rect.right : rect.bottom
  const step = coordinate < start + EDGE_ZONE_PX ? -SCROLL_STEP_PX : coordinate > end - EDGE_ZONE_PX ? SCROLL_STEP_PX : 0
  if (step === 0) return false
  const key = axis === 'x' ? 'scrollLeft' : 'scrollTop'
  const before = element[key]
  element[key] = before + step
  return element[key] !== before
}
