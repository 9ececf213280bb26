import { describe, expect, it } from 'vitest'
import { clickPoint } from './pointerPosition'

describe('clickPoint', () => {
  it.each([
    ['a mouse click', { clientX: 120, clientY: 48, detail: 1 }, { x: 120, y: 48 }],
    ['a click at the corner', { clientX: 0, clientY: 0, detail: 1 }, { x: 0, y: 0 }],
    ['keyboard activation', { clientX: 0, clientY: 0, detail: 0 }, undefined],
    ['a non-finite coordinate', { clientX: Number.NaN, clientY: 3, detail: 1 }, undefined],
    ['no event', null, undefined],
  ])('%s', (_name, event, point) => {
    expect(clickPoint(event as MouseEvent | null)).toEqual(point)
  })
})
