export const MENU_GAP = 6
export const VIEWPORT_MARGIN = 8
export const DEFAULT_CARD = { width: 200, height: 160 }

export type MenuPlacement = 'top' | 'bottom'
export type MenuAlign = 'start' | 'center' | 'end'

export interface AnchorBox {
  top: number
  bottom: number
  left: number
  right: number
  width: number
}

export interface MenuLayoutInput {
  viewport: { width: number; height: number }
  insets: { top: number; bottom: number; left: number; right: number }
  card: { width: number; height: number } | null
  anchor: AnchorBox | null
  placement: MenuPlacement
  align: MenuAlign
}

export interface MenuLayout {
  top: number
  left: number
  placement: MenuPlacement
  originX: number
  originY: number
}

/** Where the menu card goes: next to its anchor, flipped when only the other side has room, inside the margins. */
export function menuLayout(input: MenuLayoutInput): MenuLayout {
  const { viewport, insets, placement, align } = input
  const card = input.card && input.card.width > 0 ? input.card : DEFAULT_CARD
  const anchor: AnchorBox = input.anchor ?? (() => {
    const top = viewport.height - insets.bottom - VIEWPORT_MARGIN
    const left = insets.left + VIEWPORT_MARGIN
    return { top, bottom: top, left, right: left, width: 0 }
  })()

  const above = anchor.top - card.height - MENU_GAP
  const below = anchor.bottom + MENU_GAP
  const lowestTop = VIEWPORT_MARGIN + insets.top
  const highestBottom = viewport.height - VIEWPORT_MARGIN - insets.bottom

  let chosen = placement
  if (placement === 'top' && above < lowestTop && below + card.height <= highestBottom) chosen = 'bottom'
  else if (placement === 'bottom' && below + card.height > highestBottom && above >= lowestTop) chosen = 'top'

  const candidate = chosen === 'top' ? above : below
  const top = Math.max(lowestTop, Math.min(candidate, highestBottom - card.height))

  const centre = anchor.left + anchor.width / 2
  const x = align === 'start' ? anchor.left : align === 'end' ? anchor.right - card.width : centre - card.width / 2
  const left = Math.max(VIEWPORT_MARGIN + insets.left, Math.min(x, viewport.width - card.width - VIEWPORT_MARGIN - insets.right))

  return {
    top,
    left,
    placement: chosen,
    originX: Math.min(card.width, Math.max(0, centre - left)),
    originY: chosen === 'top' ? card.height : 0,
  }
}
