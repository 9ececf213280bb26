import { describe, expect, it } from 'vitest'
import { canZoomIn, canZoomOut, clamp, measured, pan, sliderValue, sourceSquare, withSlider, zoomBy, type PhotoCrop } from './photoCrop'

const portrait = () => measured(300, 1000, 2000)
const covers = (c: PhotoCrop) =>
  c.tx <= 1e-9 && c.ty <= 1e-9 && c.tx + c.naturalWidth * c.scale >= c.viewport - 1e-9 && c.ty + c.naturalHeight * c.scale >= c.viewport - 1e-9

describe('the photo crop', () => {
  it('starts at cover size, centred; a sideways drag does nothing; the slider at 100 is five times cover', () => {
    const c = portrait()
    expect([c.scale, c.tx, c.ty]).toEqual([0.3, 0, -150])
    expect(pan(c, 40, 0)).toEqual(c)
    expect(pan(c, 0, 40).ty).toBe(-110)
    expect(withSlider(c, 100).scale).toBeCloseTo(1.5)
    expect(sliderValue(withSlider(c, 37))).toBe(37)
  })

  it('keeps the picture point under the zoom centre in place', () => {
    const c = zoomBy(portrait(), 2, 100, 200)
    const before = { x: (100 - portrait().tx) / portrait().scale, y: (200 - portrait().ty) / portrait().scale }
    expect((100 - c.tx) / c.scale).toBeCloseTo(before.x)
    expect((200 - c.ty) / c.scale).toBeCloseTo(before.y)
  })

  it.each([
    { name: 'zero', factor: 0 },
    { name: 'negative', factor: -2 },
    { name: 'not finite', factor: Number.NaN },
    { name: 'infinite', factor: Number.POSITIVE_INFINITY },
  ])('ignores a $name factor', ({ factor }) => {
    expect(zoomBy(portrait(), factor, 10, 10)).toEqual(portrait())
  })

  it('stops at five times cover, never uncovers the frame, and disables the buttons at the ends', () => {
    let c = portrait()
    expect([canZoomOut(c), canZoomIn(c)]).toEqual([false, true])
    for (let i = 0; i < 40; i++) c = zoomBy(c, 1.1, 290, 10)
    expect(c.scale).toBeCloseTo(1.5)
    expect([canZoomOut(c), canZoomIn(c)]).toEqual([true, false])
    for (let i = 0; i < 60; i++) {
      c = zoomBy(c, 1 / 1.1, 5, 295)
      c = pan(c, 37, -53)
      expect(covers(c)).toBe(true)
    }
    expect(c.scale).toBeCloseTo(0.3)
    expect(covers(clamp({ ...c, tx: 500, ty: -9000 }))).toBe(true)
  })

  it('the result is the square shown in the frame', () => {
    const c = pan(withSlider(measured(200, 800, 400), 50), -30, -20)
    const square = sourceSquare(c)
    expect(square.edge).toBeCloseTo(200 / c.scale)
    expect(square.x).toBeCloseTo(-c.tx / c.scale)
    expect(square.y).toBeCloseTo(-c.ty / c.scale)
    expect(square.x + square.edge).toBeLessThanOrEqual(800 + 1e-9)
    expect(square.y + square.edge).toBeLessThanOrEqual(400 + 1e-9)
  })
})
