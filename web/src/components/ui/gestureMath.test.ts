import { describe, expect, it } from 'vitest'
import { moveItem, pullOffset, reorderTarget, rowShift, thumbGeometry } from './gestureMath'

describe('pull distance', () => {
  it.each([
    [300, 112.5, true],
    [100, 64.29, true],
    [90, 60, false],
    [0, 0, false],
    [-20, 0, false],
  ])('a %i px pull shows %f px (refreshes: %s)', (d, shown, refreshes) => {
    expect(pullOffset(d)).toBeCloseTo(shown, 2)
    expect(pullOffset(d) >= 64).toBe(refreshes)
  })
})

describe('reorder', () => {
  it.each([
    [0, 2.4 * 50, 50, 5, 2],
    [3, -80, 50, 5, 1],
    [1, 500, 50, 5, 4],
    [2, -500, 50, 5, 0],
    [2, 300, 0, 5, 2],
  ])('held %i moved %i px over %i px rows of %i lands on %i', (held, offset, height, count, target) => {
    expect(reorderTarget(held, offset, height, count)).toBe(target)
  })

  it.each([
    [[0, 1, 2, 3], 1, 3, [0, 0, -50, -50]],
    [[0, 1, 2, 3], 3, 1, [0, 50, 50, 0]],
    [[0, 1, 2, 3], 2, 2, [0, 0, 0, 0]],
  ])('rows %j with %i held over %i shift by %j (held row excluded)', (rows, held, target, shifts) => {
    expect(rows.map((index) => (index === held ? 0 : rowShift(index, held, target, 50)))).toEqual(shifts)
  })

  it('moves the held item to its target', () => {
    expect(moveItem(['a', 'b', 'c', 'd'], 0, 2)).toEqual(['b', 'c', 'a', 'd'])
    expect(moveItem(['a', 'b', 'c', 'd'], 3, 0)).toEqual(['d', 'a', 'b', 'c'])
  })
})

describe('scroll thumb', () => {
  it.each([
    [{ scrollTop: 0, visible: 400, total: 550 }, 400, null],
    [{ scrollTop: 0, visible: 0, total: 500 }, 400, null],
    [{ scrollTop: 0, visible: 400, total: 600 }, 400, { size: 160, offset: 0 }],
    [{ scrollTop: 200, visible: 400, total: 600 }, 400, { size: 160, offset: 240 }],
    [{ scrollTop: 9999, visible: 400, total: 40000 }, 400, { size: 32, offset: 368 * (9999 / 39600) }],
  ])('%j in a %i px track', (metrics, track, expected) => {
    const geometry = thumbGeometry(metrics, track)
    if (expected === null) expect(geometry).toBeNull()
    else {
      expect(geometry!.size).toBeCloseTo(expected.size)
      expect(geometry!.offset).toBeCloseTo(expected.offset)
    }
  })
})
