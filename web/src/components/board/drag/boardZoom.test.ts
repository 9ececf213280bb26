import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { boardZoom, ZOOM_SETTLE_MS } from './boardZoom'

let scope: ReturnType<typeof effectScope>
let surface: HTMLElement
let scrollLeft: number
let pinches: number

async function mounted() {
  surface = document.createElement('div')
  document.body.appendChild(surface)
  surface.getBoundingClientRect = () => ({ left: 100, top: 0, width: 800, height: 600, right: 900, bottom: 600 }) as DOMRect
  scrollLeft = 400
  Object.defineProperty(surface, 'scrollLeft', { get: () => scrollLeft, set: (v: number) => (scrollLeft = v) })
  pinches = 0
  scope = effectScope()
  const zoom = scope.run(() => boardZoom({ surface: () => surface, onPinchStart: () => pinches++ }))!
  await nextTick()
  return zoom
}

// The test DOM's wheel event keeps neither modifier keys nor a position; both are set on the event.
function wheel(deltaY: number, { ctrlKey = true, ...fields }: WheelEventInit = {}) {
  const event = new WheelEvent('wheel', { deltaY, cancelable: true, ...fields })
  Object.defineProperties(event, { ctrlKey: { value: ctrlKey }, clientX: { value: 300 } })
  return event
}
const settle = async () => {
  await nextTick()
  await nextTick()
}

beforeEach(() => {
  // Reduced motion: animated steps land at once.
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), addEventListener: () => undefined, removeEventListener: () => undefined }))
})
afterEach(() => {
  scope.stop()
  surface.remove()
  vi.unstubAllGlobals()
})

describe('board zoom', () => {
  it.each([
    ['a wheel notch towards the screen steps in', wheel(-120), 1.1],
    ['a wheel notch away steps out', wheel(120), 0.9],
    ['a line delta steps', wheel(3, { deltaMode: 1 }), 0.9],
    ['a trackpad delta scales smoothly', wheel(-10), Math.exp(0.1)],
  ])('%s', async (_, event, scale) => {
    const zoom = await mounted()
    surface.dispatchEvent(event)
    await settle()
    expect(event.defaultPrevented).toBe(true)
    expect(zoom.scale.value).toBeCloseTo(scale, 9)
  })

  it('leaves a wheel without Ctrl to scroll', async () => {
    const zoom = await mounted()
    const plain = wheel(-120, { ctrlKey: false })
    surface.dispatchEvent(plain)
    await settle()
    expect([plain.defaultPrevented, zoom.scale.value]).toEqual([false, 1])
  })

  it('keeps the content under the pointer in place', async () => {
    await mounted()
    const under = (scrollLeft + 300 - 100) / 1
    surface.dispatchEvent(wheel(-120))
    await settle()
    expect((scrollLeft + 300 - 100) / 1.1).toBeCloseTo(under, 9)
  })

  // Where content x (in unscaled strip pixels) is drawn, relative to the strip's left edge: laid out at
  // layoutScale and scrolled, then moved and scaled as a picture by the preview.
  function drawnAt(zoom: Awaited<ReturnType<typeof mounted>>, x: number) {
    const picture = zoom.preview.value?.transform.match(/translateX\((.+)px\) scale\((.+)\)/)
    const [shift, factor] = picture ? [Number(picture[1]), Number(picture[2])] : [0, 1]
    return shift + x * zoom.layoutScale.value * factor - scrollLeft
  }

  it('a fine wheel scales a picture of the strip, keeping the content under the pointer in place, and lays it out once settled', async () => {
    vi.useFakeTimers()
    try {
      const zoom = await mounted()
      const under = (scrollLeft + 300 - 100) / 1
      for (const deltaY of [-10, -10, 5]) {
        surface.dispatchEvent(wheel(deltaY))
        await settle()
        expect(zoom.layoutScale.value).toBe(1)
        expect(drawnAt(zoom, under)).toBeCloseTo(300 - 100, 9)
      }
      expect(zoom.scale.value).toBeCloseTo(Math.exp(0.15), 9)
      vi.advanceTimersByTime(ZOOM_SETTLE_MS)
      await settle()
      expect([zoom.layoutScale.value, zoom.preview.value]).toEqual([zoom.scale.value, undefined])
      expect(drawnAt(zoom, under)).toBeCloseTo(300 - 100, 9)
    } finally {
      vi.useRealTimers()
    }
  })

  it('a step during a fine wheel starts from the scale seen and lays it out at once', async () => {
    const zoom = await mounted()
    surface.dispatchEvent(wheel(-10))
    await settle()
    const under = (300 - 100 - drawnAt(zoom, 0)) / zoom.scale.value
    surface.dispatchEvent(wheel(-120))
    await settle()
    expect([zoom.scale.value, zoom.layoutScale.value, zoom.preview.value]).toEqual([1.25, 1.25, undefined])
    expect(drawnAt(zoom, under)).toBeCloseTo(300 - 100, 9)
  })

  it('steps from the last requested scale and stops at the ends', async () => {
    const zoom = await mounted()
    const seen: number[] = []
    for (let i = 0; i < 6; i++) {
      await zoom.zoomOut()
      seen.push(zoom.scale.value)
    }
    expect(seen).toEqual([0.9, 0.8, 0.67, 0.5, 0.4, 0.4])
    await zoom.reset()
    expect(zoom.scale.value).toBe(1)
  })

  it('a pinch scales by the spread of two fingers and cancels what the fingers started', async () => {
    const zoom = await mounted()
    const touches = (a: number, b: number) => [{ clientX: a, clientY: 0 }, { clientX: b, clientY: 0 }] as unknown as TouchList
    const touch = (type: string, list: TouchList) => Object.assign(new Event(type, { cancelable: true }), { touches: list })
    surface.dispatchEvent(touch('touchstart', touches(200, 400)))
    surface.dispatchEvent(touch('touchmove', touches(150, 450)))
    await settle()
    expect([pinches, zoom.scale.value, zoom.layoutScale.value]).toEqual([1, 1.5, 1])
    surface.dispatchEvent(touch('touchend', [{ clientX: 150, clientY: 0 }] as unknown as TouchList))
    await settle()
    expect([zoom.layoutScale.value, zoom.preview.value]).toEqual([1.5, undefined])
  })
})
