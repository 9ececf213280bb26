// Where an anchored suggestion list goes: below or above its caret line, kept inside the window.

export interface AnchorBox {
  top: number
  bottom: number
  left: number
  width: number
}

export interface PlacedList {
  top: number
  left: number
  width: number
  below: boolean
}

const EDGE = 12
const SIDE = 8
const GAP = 4

export function placeList(
  anchor: AnchorBox,
  listHeight: number,
  window: { width: number; height: number },
  placement: 'top' | 'bottom',
): PlacedList {
  const spaceBelow = window.height - anchor.bottom - EDGE
  const spaceAbove = anchor.top - EDGE
  const fitsBelow = listHeight <= spaceBelow
  const fitsAbove = listHeight <= spaceAbove
  const below = placement === 'bottom' ? fitsBelow || !fitsAbove : !fitsAbove && fitsBelow
  const left = Math.max(SIDE, Math.min(anchor.left, window.width - anchor.width - SIDE))
  const top = below ? anchor.bottom + GAP : anchor.top - GAP - listHeight
  return { top, left, width: anchor.width, below }
}
