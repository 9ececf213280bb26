import { describe, expect, it } from 'vitest'
import { isPdfTooLarge, MAX_PAGE_PIXELS, MAX_PDF_BYTES, MAX_RENDERED_PAGES, pageCanvas, pagesToRender } from './pdfLimits'

describe('pdf limits', () => {
  it.each([
    [undefined, false],
    [null, false],
    [MAX_PDF_BYTES, false],
    [MAX_PDF_BYTES + 1, true],
  ])('size %s too large: %s', (size, large) => expect(isPdfTooLarge(size)).toBe(large))

  it.each([
    [0, 0],
    [12, 12],
    [MAX_RENDERED_PAGES, MAX_RENDERED_PAGES],
    [100000, MAX_RENDERED_PAGES],
    [-3, 0],
  ])('of %s pages, %s are drawn', (total, drawn) => expect(pagesToRender(total)).toBe(drawn))

  const canvases: Array<[string, [number, number, number, number], { scale: number; width: number; height: number }]> = [
    ['fits the column at ratio 1', [595, 842, 595, 1], { scale: 1, width: 595, height: 842 }],
    ['doubles on a ratio-2 screen', [600, 800, 300, 2], { scale: 0.5, width: 600, height: 800 }],
    ['a ratio of 3 is held at 2', [600, 800, 300, 3], { scale: 0.5, width: 600, height: 800 }],
    ['no column width: the page keeps its size', [400, 500, 0, 1], { scale: 1, width: 400, height: 500 }],
  ]
  it.each(canvases)('%s', (_name, [w, h, column, ratio], expected) => {
    expect(pageCanvas(w, h, column, ratio)).toMatchObject(expected)
  })

  it('a huge page is drawn under the pixel cap, still filling the column', () => {
    const canvas = pageCanvas(14400, 14400, 900, 2)
    expect(canvas.scale).toBe(900 / 14400)
    expect(canvas.width * canvas.height).toBeLessThanOrEqual(MAX_PAGE_PIXELS)
    // A very tall strip: the column width alone would pass the cap.
    const strip = pageCanvas(600, 600000, 900, 1)
    expect(strip.width * strip.height).toBeLessThanOrEqual(MAX_PAGE_PIXELS + strip.width + strip.height)
    expect(strip.density).toBeLessThan(1)
  })
})
