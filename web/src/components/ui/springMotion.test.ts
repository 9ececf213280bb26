import { describe, expect, it } from 'vitest'
import { springDuration, springEasing } from './springMotion'

describe('spring motion', () => {
  it.each([
    [10, '216ms', 'cubic-bezier(0.34, 1.56, 0.64, 1)'],
    [70, '250ms', 'cubic-bezier(0.34, 1.56, 0.64, 1)'],
    [72, '251ms', 'cubic-bezier(0.34, 1.556, 0.64, 1)'],
    [100, '267ms', 'cubic-bezier(0.34, 1.471, 0.64, 1)'],
    [200, '324ms', 'cubic-bezier(0.34, 1.333, 0.64, 1)'],
    [297, '379ms', 'cubic-bezier(0.34, 1.274, 0.64, 1)'],
    [298, '380ms', 'cubic-bezier(0.34, 1.273, 0.64, 1)'],
    [300, '380ms', 'cubic-bezier(0.34, 1.272, 0.64, 1)'],
    [1000, '380ms', 'cubic-bezier(0.34, 1.149, 0.64, 1)'],
  ])('%i px glides for %s with %s', (distance, duration, easing) => {
    expect(springDuration(distance)).toBe(duration)
    expect(springEasing(distance)).toBe(easing)
  })
})
