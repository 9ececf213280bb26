// Where the message menu goes: above or below the message (or the click point), kept clear of the
// window's edges. Pure: the caller measures, this decides.

export const MENU_GAP = 8
export const EDGE_MARGIN = 16
/** The size a menu counts as before it was first measured. */
export const UNMEASURED = { width: 180, height: 120 }

export interface Rect {
  top: number
  bottom: number
  left: number
  right: number
}

export interface Insets {
  top: number
  bottom: number
  left: number
  right: number
}

export interface PlacementInput {
  point: { x: number; y: number } | null
  anchor: Rect | null
  menu: { width: number; height: number } | null
  window: { width: number; height: number }
  /** Height of the window area the on-screen keyboard or similar covers at the bottom. */
  viewportBottom?: number
  safe?: Insets
  isMe: boolean
}

export interface Placement {
  top: number
  left: number
  above: boolean
  /** An own message's menu is held by its right edge, any other by its left. */
  side: 'left' | 'right'
  /** Distance from the window's right edge, for right-held menus. */
  right: number
  origin: string
}

const clamp = (v: number, lo: number, hi: number) => Math.max(lo, Math.min(v, Math.max(lo, hi)))

/** None when there is nothing to place against: the caller keeps its last position. */
export function placeMenu(input: PlacementInput): Placement | null {
  const { point, anchor, window: win, isMe } = input
  if (!point && !anchor) return null
  const safe = input.safe ?? { top: 0, bottom: 0, left: 0, right: 0 }
  const size = input.menu && input.menu.width > 0 && input.menu.height > 0 ? input.menu : UNMEASURED
  const refTop = point ? point.y : anchor!.top
  const refBottom = point ? point.y : anchor!.bottom
  const centre = anchor ? (anchor.left + anchor.right) / 2 : point!.x

  const spaceAbove = refTop - EDGE_MARGIN - safe.top
  const spaceBelow = win.height - EDGE_MARGIN - (input.viewportBottom ?? 0) - refBottom
  const above = spaceAbove >= size.height + MENU_GAP || spaceAbove >= spaceBelow

  const minTop = EDGE_MARGIN + safe.top
  const maxTop = win.height - EDGE_MARGIN - safe.bottom - size.height
  const minLeft = EDGE_MARGIN + safe.left
  const maxLeft = win.width - EDGE_MARGIN - safe.right - size.width
  const top = clamp(above ? refTop - size.height - MENU_GAP : refBottom + MENU_GAP, minTop, maxTop)
  const left = clamp(centre - size.width / 2, minLeft, maxLeft)
  return {
    top,
    left,
    above,
    side: isMe ? 'right' : 'left',
    right: win.width - left - size.width,
    origin: above ? 'center bottom' : 'center top',
  }
}
