import { describe, expect, it } from 'vitest'
import { boardDoc } from '@/stores/boards/testing/boardFixture'
import { cardDrop, columnDrop } from './dropPlan'
import { dropIndexAt, edgeScroll } from './dropPosition'
import { anchoredScrollLeft, stepScale, wheelZoom } from './zoomSteps'

/** An element with a fixed rectangle and a scroll position limited to 0..max on each axis. */
function box(left: number, top: number, width: number, height: number, max = { x: 0, y: 0 }) {
  const el = document.createElement('div')
  el.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top }) as DOMRect
  let sx = 0
  let sy = 0
  Object.defineProperty(el, 'scrollLeft', { get: () => sx, set: (v: number) => (sx = Math.min(max.x, Math.max(0, v))) })
  Object.defineProperty(el, 'scrollTop', { get: () => sy, set: (v: number) => (sy = Math.min(max.y, Math.max(0, v))) })
  return el
}

describe('drop index', () => {
  // Three columns 280 wide, 12 apart: midpoints at 140, 432, 724.
  const columns = [0, 292, 584].map((left) => box(left, 0, 280, 400))
  // Cards 60 high from the top, 8 apart: midpoints at 30, 98.
  const cards = [0, 68].map((top) => box(0, top, 280, 60))
  it.each([
    ['before the first', columns, -20, 'x', 0],
    ['left of the first midpoint', columns, 139, 'x', 0],
    ['on a midpoint', columns, 140, 'x', 1],
    ['between the second and third', columns, 600, 'x', 2],
    ['past the last', columns, 900, 'x', 3],
    ['above the cards', cards, 0, 'y', 0],
    ['below the first card', cards, 64, 'y', 1],
    ['below every card', cards, 200, 'y', 2],
    ['no elements', [], 50, 'x', 0],
  ] as const)('%s', (_, elements, coordinate, axis, index) => {
    expect(dropIndexAt(elements, coordinate, axis)).toBe(index)
  })
})

describe('edge scroll', () => {
  // A surface from x 100 to 900 that can scroll 30 px, starting in the middle.
  it.each([
    ['inside the left zone', 'x', 150, 15, true, 3],
    ['inside the right zone', 'x', 850, 15, true, 27],
    ['in the middle', 'x', 500, 15, false, 15],
    ['right zone at the end', 'x', 890, 30, false, 30],
    ['left zone at the start', 'x', 101, 0, false, 0],
    ['bottom zone of a card list', 'y', 560, 15, true, 27],
  ] as const)('%s', (_, axis, coordinate, start, moved, after) => {
    const el = box(100, 100, 800, 500, { x: 30, y: 30 })
    if (axis === 'x') el.scrollLeft = start
    else el.scrollTop = start
    expect(edgeScroll(el, axis, coordinate)).toBe(moved)
    expect(axis === 'x' ? el.scrollLeft : el.scrollTop).toBe(after)
  })

  it('does nothing without an element', () => {
    expect(edgeScroll(null, 'x', 0)).toBe(false)
  })
})

describe('zoom steps', () => {
  const walk = (from: number, direction: 1 | -1, times: number) => {
    const seen: number[] = []
    let at = from
    for (let i = 0; i < times; i++) seen.push((at = stepScale(at, direction)))
    return seen
  }
  it('steps out from 1 down to the minimum and stays there', () => {
    expect(walk(1, -1, 6)).toEqual([0.9, 0.8, 0.67, 0.5, 0.4, 0.4])
  })
  it('steps in from the minimum through every level to the maximum', () => {
    expect(walk(0.4, 1, 9)).toEqual([0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.5])
  })
  it.each([
    [0.95, 1, 1],
    [0.95, -1, 0.9],
    [0.9005, -1, 0.8],
    [1.3, -1, 1.25],
  ] as const)('from a level between steps (%s, %s) goes to %s', (from, direction, to) => {
    expect(stepScale(from, direction)).toBe(to)
  })

  it.each([
    ['a wheel notch up', { deltaY: -120, deltaMode: 0 }, { kind: 'step', direction: 1 }],
    ['a wheel notch down', { deltaY: 120, deltaMode: 0 }, { kind: 'step', direction: -1 }],
    ['exactly the step threshold', { deltaY: 50, deltaMode: 0 }, { kind: 'step', direction: -1 }],
    ['one line', { deltaY: -1, deltaMode: 1 }, { kind: 'step', direction: 1 }],
    ['one page', { deltaY: 1, deltaMode: 2 }, { kind: 'step', direction: -1 }],
    ['no movement', { deltaY: 0, deltaMode: 1 }, null],
  ] as const)('%s', (_, wheel, zoom) => {
    expect(wheelZoom(wheel, 1)).toEqual(zoom)
  })

  it('scales smoothly by a trackpad delta', () => {
    const zoom = wheelZoom({ deltaY: -10, deltaMode: 0 }, 0.8)
    expect(zoom?.kind).toBe('set')
    expect(zoom && zoom.kind === 'set' ? zoom.scale : 0).toBeCloseTo(0.8 * Math.exp(0.1), 10)
  })

  it.each([
    [1, 0.5, 300],
    [1, 1.5, 700],
    [0.67, 1.25, 40],
  ])('keeps the content under the anchor in place from %s to %s', (from, to, anchorX) => {
    const view = { scrollLeft: 420, left: 60 }
    const before = (view.scrollLeft + anchorX - view.left) / from
    const scrollLeft = anchoredScrollLeft(view, anchorX, from, to)
    expect((scrollLeft + anchorX - view.left) / to).toBeCloseTo(before, 9)
  })
})

describe('drop plan', () => {
  // Column a holds a1, a2; column b holds b1.
  const { columns } = boardDoc()
  it.each([
    ['card back to its own place', 'a1', { columnId: 'a', index: 0 }, null],
    ['card below its neighbour', 'a1', { columnId: 'a', index: 1 }, { cardId: 'a1', toColumnId: 'a', cardIds: ['a2', 'a1'] }],
    ['card to the end of another column', 'a2', { columnId: 'b', index: 1 }, { cardId: 'a2', toColumnId: 'b', cardIds: ['b1', 'a2'] }],
    ['card past the end is clamped', 'a1', { columnId: 'b', index: 9 }, { cardId: 'a1', toColumnId: 'b', cardIds: ['b1', 'a1'] }],
    ['card to the top of another column', 'b1', { columnId: 'a', index: 0 }, { cardId: 'b1', toColumnId: 'a', cardIds: ['b1', 'a1', 'a2'] }],
    ['card to a column that is gone', 'a1', { columnId: 'zz', index: 0 }, null],
  ] as const)('%s', (_, card, target, move) => {
    expect(cardDrop(columns, card, target)).toEqual(move)
  })

  const three = [{ id: 'a' }, { id: 'b' }, { id: 'c' }]
  it.each([
    ['column to its own place', 'b', 1, null],
    ['column to the front', 'c', 0, ['c', 'a', 'b']],
    ['column to the end', 'a', 2, ['b', 'c', 'a']],
    ['column past the end is clamped', 'a', 7, ['b', 'c', 'a']],
    ['unknown column', 'x', 0, null],
  ] as const)('%s', (_, column, index, order) => {
    expect(columnDrop(three, column, index)).toEqual(order)
  })
})
