import { describe, expect, it } from 'vitest'
import { menuLayout, type AnchorBox, type MenuLayoutInput } from './dropdownPosition'

const viewport = { width: 1000, height: 800 }
const insets = { top: 0, bottom: 0, left: 0, right: 0 }
const card = { width: 200, height: 100 }

function anchorAt(top: number, left: number, width = 40, height = 20): AnchorBox {
  return { top, bottom: top + height, left, right: left + width, width }
}

function layout(overrides: Partial<MenuLayoutInput>) {
  return menuLayout({ viewport, insets, card, anchor: anchorAt(400, 300), placement: 'bottom', align: 'start', ...overrides })
}

describe('DropdownMenu positioning', () => {
  it.each([
    ['below its anchor', {}, { top: 426, left: 300, placement: 'bottom', originX: 20, originY: 0 }],
    ['above its anchor', { placement: 'top' as const }, { top: 294, left: 300, placement: 'top', originX: 20, originY: 100 }],
    [
      'flipped above at the bottom edge',
      { anchor: anchorAt(760, 300) },
      { top: 654, left: 300, placement: 'top', originX: 20, originY: 100 },
    ],
    [
      'flipped below at the top edge',
      { placement: 'top' as const, anchor: anchorAt(20, 300) },
      { top: 46, left: 300, placement: 'bottom', originX: 20, originY: 0 },
    ],
    [
      'kept and clamped when neither side has room',
      { card: { width: 200, height: 500 }, anchor: anchorAt(380, 300) },
      { top: 292, left: 300, placement: 'bottom', originX: 20, originY: 0 },
    ],
    ['end-aligned', { align: 'end' as const }, { top: 426, left: 140, placement: 'bottom', originX: 180, originY: 0 }],
    ['centred', { align: 'center' as const }, { top: 426, left: 220, placement: 'bottom', originX: 100, originY: 0 }],
    ['pushed inside the right margin', { anchor: anchorAt(400, 950) }, { top: 426, left: 792, placement: 'bottom', originX: 178, originY: 0 }],
    ['origin clamped to the card', { anchor: anchorAt(400, 990, 10) }, { top: 426, left: 792, placement: 'bottom', originX: 200, originY: 0 }],
    ['without anchor, bottom-left', { anchor: null }, { top: 686, left: 8, placement: 'top', originX: 0, originY: 100 }],
    [
      'unmeasured card taken as 200 × 160',
      { card: null, anchor: anchorAt(700, 300) },
      { top: 534, left: 300, placement: 'top', originX: 20, originY: 160 },
    ],
    [
      'insets respected',
      { insets: { top: 30, bottom: 50, left: 10, right: 0 }, anchor: anchorAt(660, 0) },
      { top: 554, left: 18, placement: 'top', originX: 2, originY: 100 },
    ],
  ])('%s', (_name, overrides, expected) => {
    expect(layout(overrides)).toEqual(expected)
  })
})
