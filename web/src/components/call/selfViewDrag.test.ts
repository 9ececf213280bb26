import { afterEach, describe, expect, it, vi } from 'vitest'
import { nearestCorner, useCornerDrag } from './selfViewDrag'

const field = { left: 16, top: 72, width: 800, height: 500 }

describe('nearestCorner', () => {
  it.each([
    [{ left: 20, top: 80 }, 'top-left'],
    [{ left: 700, top: 80 }, 'top-right'],
    [{ left: 20, top: 450 }, 'bottom-left'],
    [{ left: 700, top: 450 }, 'bottom-right'],
    // The centre, not the corner the pointer held, decides: this tile's left edge is left of the middle.
    [{ left: 380, top: 100 }, 'top-right'],
    // Exactly on the middle stays top-left.
    [{ left: 416 - 56, top: 322 - 75 }, 'top-left'],
  ] as const)('a tile at %o settles %s', (at, corner) => {
    expect(nearestCorner({ ...at, width: 112, height: 150 }, field)).toBe(corner)
  })
})

describe('useCornerDrag', () => {
  afterEach(() => vi.unstubAllGlobals())

  function tile(rect: { left: number; top: number }) {
    const element = document.createElement('div')
    element.getBoundingClientRect = () => ({ ...rect, width: 112, height: 150, right: 0, bottom: 0, x: 0, y: 0, toJSON: () => null }) as DOMRect
    return element
  }
  const pointer = (type: string, element: Element, x: number, y: number) => {
    const event = new PointerEvent(type, { pointerId: 3, button: 0, clientX: x, clientY: y })
    Object.defineProperty(event, 'currentTarget', { value: element })
    return event
  }

  it('a press that moves no more than 6 px is a click and stays in its corner', () => {
    const click = vi.fn()
    const drag = useCornerDrag(() => field, click)
    const element = tile({ left: 700, top: 80 })
    drag.down(pointer('pointerdown', element, 750, 100))
    drag.move(pointer('pointermove', element, 754, 104))
    drag.up(pointer('pointerup', element, 754, 104))
    expect(click).toHaveBeenCalledTimes(1)
    expect(drag.offset.value).toBeNull()
    expect(drag.corner.value).toBe('top-right')
  })

  it('a drag follows the pointer, settles in the corner nearest where it was let go, and glides there', () => {
    const frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
    const click = vi.fn()
    const drag = useCornerDrag(() => field, click)
    const element = tile({ left: 60, top: 400 })
    const animate = vi.fn()
    element.animate = animate
    drag.down(pointer('pointerdown', element, 750, 100))
    drag.move(pointer('pointermove', element, 745, 102))
    expect(drag.offset.value).toBeNull()
    drag.move(pointer('pointermove', element, 100, 420))
    expect(drag.offset.value).toEqual({ x: -650, y: 320 })
    drag.up(pointer('pointerup', element, 100, 420))
    expect(click).not.toHaveBeenCalled()
    expect(drag.offset.value).toBeNull()
    expect(drag.corner.value).toBe('bottom-left')
    element.getBoundingClientRect = () => ({ left: 16, top: 422, width: 112, height: 150 }) as DOMRect
    frames.forEach((fn) => fn(0))
    expect(animate).toHaveBeenCalledWith([{ transform: 'translate(44px, -22px)' }, { transform: 'none' }], {
      duration: 220,
      easing: 'cubic-bezier(0.22, 0.61, 0.36, 1)',
    })
  })

  it('another pointer, another button, or a cancelled press neither clicks nor moves it', () => {
    const click = vi.fn()
    const drag = useCornerDrag(() => field, click)
    const element = tile({ left: 700, top: 80 })
    drag.down(new PointerEvent('pointerdown', { pointerId: 3, button: 2 }))
    drag.up(pointer('pointerup', element, 0, 0))
    drag.down(pointer('pointerdown', element, 750, 100))
    drag.up(new PointerEvent('pointerup', { pointerId: 9 }))
    drag.move(pointer('pointermove', element, 100, 420))
    drag.cancel()
    drag.up(pointer('pointerup', element, 100, 420))
    expect(click).not.toHaveBeenCalled()
    expect(drag.offset.value).toBeNull()
    expect(drag.corner.value).toBe('top-right')
  })
})
