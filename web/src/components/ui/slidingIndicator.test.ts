import { afterEach, describe, expect, it, vi } from 'vitest'
import { slidingIndicator } from './springMotion'

function box(left: number, width: number) {
  return { offsetLeft: left, offsetWidth: width } as HTMLElement
}

afterEach(() => vi.unstubAllGlobals())

describe('slidingIndicator', () => {
  it('hides at zero width and reappears in place without animating', () => {
    const track = box(0, 300)
    let target = box(40, 80)
    const indicator = slidingIndicator({ track: () => track, target: () => target })
    indicator.measure()
    expect([indicator.visible.value, indicator.style.value]).toEqual([true, { width: '80px', transform: 'translateX(40px)' }])
    target = box(40, 0)
    indicator.measure()
    expect(indicator.visible.value).toBe(false)
    target = box(40, 80)
    indicator.measure()
    expect([indicator.visible.value, indicator.style.value.transitionDuration]).toEqual([true, undefined])
  })

  it('springs over the larger edge move', () => {
    let target = box(0, 100)
    const indicator = slidingIndicator({ track: () => box(0, 500), target: () => target })
    indicator.measure()
    target = box(100, 100)
    indicator.measure()
    expect(indicator.style.value).toMatchObject({ transitionDuration: '267ms', transitionTimingFunction: 'cubic-bezier(0.34, 1.471, 0.64, 1)' })
  })

  it('glides from a starting box on its first measurement', () => {
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
    const indicator = slidingIndicator({ track: () => box(0, 500), target: () => box(200, 100), from: () => ({ left: 0, width: 100 }) })
    indicator.measure()
    expect(indicator.style.value.transform).toBe('translateX(0px)')
    frames.shift()!(0)
    frames.shift()!(0)
    expect(indicator.style.value).toMatchObject({ transform: 'translateX(200px)', transitionDuration: '324ms' })
  })
})
