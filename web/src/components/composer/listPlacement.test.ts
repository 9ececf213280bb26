import { describe, expect, it } from 'vitest'
import { placeList } from './listPlacement'

const win = { width: 800, height: 600 }
const caret = (top: number, left = 100, width = 240) => ({ top, bottom: top + 20, left, width })

describe('placeList', () => {
  it.each([
    ['"top" goes above when it fits', caret(300), 192, 'top', { below: false, top: 300 - 4 - 192 }],
    ['"top" goes below when it fits only there', caret(100), 192, 'top', { below: true, top: 124 }],
    ['"top" stays above when it fits nowhere', caret(150), 500, 'top', { below: false }],
    ['"bottom" goes below when it fits', caret(300), 192, 'bottom', { below: true, top: 324 }],
    ['"bottom" goes above when it fits only there', caret(500), 192, 'bottom', { below: false }],
    ['"bottom" stays below when it fits nowhere', caret(150), 500, 'bottom', { below: true }],
  ] as const)('%s', (_n, anchor, height, placement, want) => {
    expect(placeList(anchor, height, win, placement)).toMatchObject(want)
  })

  it.each([
    ['past the right edge', 700, 800 - 240 - 8],
    ['past the left edge', -50, 8],
    ['inside', 100, 100],
  ])('left is kept 8 px inside the window: %s', (_n, left, want) => {
    expect(placeList(caret(300, left), 100, win, 'top').left).toBe(want)
  })
})
