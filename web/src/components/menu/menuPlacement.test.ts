import { describe, expect, it } from 'vitest'
import { placeMenu, type PlacementInput } from './menuPlacement'

const win = { width: 1000, height: 800 }
const menu = { width: 200, height: 150 }
const rect = (top: number, bottom: number, left: number, right: number) => ({ top, bottom, left, right })

const cases: Array<{ name: string; input: Partial<PlacementInput>; expected: { top: number; left: number; above: boolean; side?: string; right?: number } }> = [
  { name: 'point low on the screen: above the point', input: { point: { x: 500, y: 600 } }, expected: { top: 600 - 150 - 8, left: 400, above: true } },
  { name: 'point near the top: below the point', input: { point: { x: 500, y: 100 } }, expected: { top: 108, left: 400, above: false } },
  { name: 'anchor near the top: below its bottom, centred on it', input: { anchor: rect(40, 90, 100, 300) }, expected: { top: 98, left: 100, above: false } },
  { name: 'anchor centre wins over the point horizontally, point wins vertically', input: { point: { x: 900, y: 500 }, anchor: rect(400, 520, 100, 300) }, expected: { top: 342, left: 100, above: true } },
  { name: 'clamped at the left edge', input: { point: { x: 5, y: 400 } }, expected: { top: 242, left: 16, above: true } },
  { name: 'clamped at the right edge', input: { point: { x: 995, y: 400 } }, expected: { top: 242, left: 1000 - 16 - 200, above: true } },
  { name: 'not enough room either way: the larger side, clamped inside', input: { anchor: rect(60, 760, 400, 600), window: { width: 1000, height: 800 } }, expected: { top: 16, left: 400, above: true } },
  { name: 'own message is held by its right edge', input: { point: { x: 500, y: 600 }, isMe: true }, expected: { top: 442, left: 400, above: true, side: 'right', right: 400 } },
  { name: 'unmeasured menu counts as 180 x 120', input: { point: { x: 500, y: 600 }, menu: null }, expected: { top: 600 - 120 - 8, left: 410, above: true } },
  { name: 'a covered bottom leaves less room below', input: { point: { x: 500, y: 300 }, viewportBottom: 400 }, expected: { top: 142, left: 400, above: true } },
]

describe('message menu placement', () => {
  it.each(cases)('$name', ({ input, expected }) => {
    const placed = placeMenu({ point: null, anchor: null, menu, window: win, isMe: false, ...input })
    expect(placed).toMatchObject({ side: 'left', ...expected })
  })

  it('with neither point nor anchor there is nothing to place against', () => {
    expect(placeMenu({ point: null, anchor: null, menu, window: win, isMe: false })).toBeNull()
  })

  it('the transform origin is the edge next to the message', () => {
    expect(placeMenu({ point: { x: 500, y: 600 }, anchor: null, menu, window: win, isMe: false })!.origin).toBe('center bottom')
    expect(placeMenu({ point: { x: 500, y: 60 }, anchor: null, menu, window: win, isMe: false })!.origin).toBe('center top')
  })
})
