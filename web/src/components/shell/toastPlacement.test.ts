import { describe, expect, it } from 'vitest'
import { toastBottom } from './toastPlacement'

describe('toastBottom', () => {
  it.each([
    ['no composer on screen', 800, [], 24],
    ['a composer 64 px tall at the bottom', 800, [736], 76],
    ['the higher of two composers', 800, [736, 700], 112],
    ['a composer out of view is ignored', 800, [0, 900], 24],
    ['a composer lower than the base gap', 800, [790], 24],
  ])('%s', (_n, height, tops, want) => expect(toastBottom(height, tops)).toBe(want))
})
