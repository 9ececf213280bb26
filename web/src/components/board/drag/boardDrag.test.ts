import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope } from 'vue'
import { boardDrag, type DragSubject, type DropTarget } from './boardDrag'

// Frames run only when the test says so, so "one point per frame" can be seen.
let frames: FrameRequestCallback[] = []
const runFrame = () => frames.splice(0).forEach((callback) => callback(performance.now()))

const pointer = (type: string, x: number, y: number, fields: { id?: number; kind?: string } = {}) =>
  ({ type, clientX: x, clientY: y, pointerId: fields.id ?? 1, pointerType: fields.kind ?? 'mouse', preventDefault: vi.fn() }) as unknown as PointerEvent

function rectOf(el: HTMLElement, left: number, top: number, width: number, height: number) {
  el.getBoundingClientRect = () => ({ left, top, width, height, right: left + width, bottom: top + height }) as DOMRect
}

let scope: ReturnType<typeof effectScope>
let surface: HTMLElement
let card: HTMLElement
let drops: Array<[DragSubject, DropTarget]>
let resolved: number
let answer: DropTarget | null
let opened: number

function setUp() {
  surface = document.createElement('div')
  card = document.createElement('button')
  surface.appendChild(card)
  document.body.appendChild(surface)
  rectOf(surface, 0, 0, 1000, 600)
  rectOf(card, 100, 100, 260, 60)
  surface.setPointerCapture = vi.fn()
  surface.releasePointerCapture = vi.fn()
  surface.hasPointerCapture = () => true
  opened = 0
  card.addEventListener('click', () => opened++)
  scope = effectScope()
  return scope.run(() =>
    boardDrag({
      surface: () => surface,
      resolve: () => {
        resolved++
        return answer
      },
      cardScroller: () => null,
      onDrop: (subject, target) => drops.push([subject, target]),
    }),
  )!
}

const subject: DragSubject = { id: 'c1', kind: 'card', fromColumnId: 'a' }

beforeEach(() => {
  vi.useFakeTimers()
  frames = []
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
  vi.stubGlobal('cancelAnimationFrame', () => (frames = []))
  drops = []
  resolved = 0
  answer = { columnId: 'b', index: 0 }
})

afterEach(() => {
  scope.stop()
  surface.remove()
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

describe('the board drag controller', () => {
  it.each([
    ['5 px is still a click', 5, false],
    ['6 px starts a drag', 6, true],
  ])('a mouse press that moves %s', (_, distance, drags) => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 120 + distance, 120))
    expect(drag.dragging.value).toBe(drags)
    runFrame()
    drag.onPointerUp(pointer('pointerup', 120 + distance, 120))
    card.click()
    expect(opened).toBe(drags ? 0 : 1)
    expect(drops).toEqual(drags ? [[subject, { columnId: 'b', index: 0 }]] : [])
  })

  it('places the ghost at the pointer less its offset in the card, keeping the card size', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 130, 110), subject, card)
    drag.onPointerMove(pointer('pointermove', 200, 300))
    runFrame()
    expect(drag.ghost.value).toEqual({ x: 170, y: 290, width: 260, height: 60 })
    expect(surface.setPointerCapture).toHaveBeenCalledWith(1)
  })

  it('handles one point per frame and keeps the target while it does not change', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    for (const x of [140, 160, 180]) drag.onPointerMove(pointer('pointermove', x, 120))
    expect(frames).toHaveLength(1)
    runFrame()
    expect(resolved).toBe(1)
    expect(drag.ghost.value?.x).toBe(160)
    const first = drag.target.value
    drag.onPointerMove(pointer('pointermove', 190, 120))
    runFrame()
    expect(drag.target.value).toBe(first)
    answer = { columnId: 'b', index: 1 }
    drag.onPointerMove(pointer('pointermove', 200, 120))
    runFrame()
    expect(drag.target.value).toEqual({ columnId: 'b', index: 1 })
  })

  it('follows only the armed pointer', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.arm(pointer('pointerdown', 300, 300, { id: 2 }), { id: 'c2', kind: 'card' }, card)
    drag.onPointerMove(pointer('pointermove', 400, 120, { id: 2 }))
    expect(drag.dragging.value).toBe(false)
    drag.onPointerMove(pointer('pointermove', 140, 120))
    expect(drag.draggingId.value).toBe('c1')
  })

  it('a touch that moves 9 px within the long press scrolls and never drags', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120, { kind: 'touch' }), subject, card)
    vi.advanceTimersByTime(200)
    drag.onPointerMove(pointer('pointermove', 120, 129, { kind: 'touch' }))
    vi.advanceTimersByTime(400)
    expect(drag.dragging.value).toBe(false)
  })

  it('a touch held for the long press drags without moving', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120, { kind: 'touch' }), subject, card)
    vi.advanceTimersByTime(399)
    expect(drag.dragging.value).toBe(false)
    drag.onPointerMove(pointer('pointermove', 124, 124, { kind: 'touch' }))
    vi.advanceTimersByTime(1)
    expect(drag.dragging.value).toBe(true)
  })

  it('a column header under a coarse pointer starts at once', () => {
    const drag = setUp()
    const press = pointer('pointerdown', 120, 120, { kind: 'touch' })
    drag.arm(press, { id: 'a', kind: 'column' }, card, { immediate: true })
    expect(press.preventDefault).toHaveBeenCalled()
    expect(drag.subject.value).toEqual({ id: 'a', kind: 'column' })
  })

  it('Escape drops nothing, and the release neither drops nor opens the card', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 160, 120))
    runFrame()
    const escape = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })
    const later = vi.fn()
    window.addEventListener('keydown', later)
    window.dispatchEvent(escape)
    window.removeEventListener('keydown', later)
    expect(later).not.toHaveBeenCalled()
    expect(drag.dragging.value).toBe(false)
    drag.onPointerMove(pointer('pointermove', 300, 120))
    expect(drag.dragging.value).toBe(false)
    drag.onPointerUp(pointer('pointerup', 300, 120))
    card.click()
    expect([drops, opened]).toEqual([[], 0])
  })

  it('releasing where there is no target drops nothing', () => {
    const drag = setUp()
    answer = null
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 160, 120))
    runFrame()
    drag.onPointerUp(pointer('pointerup', 160, 120))
    expect(drops).toEqual([])
  })

  it('swallows only the click that follows within 400 ms', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 160, 120))
    drag.onPointerUp(pointer('pointerup', 160, 120))
    vi.advanceTimersByTime(401)
    card.click()
    expect(opened).toBe(1)
  })

  it('a cancel (or a pinch) ends the drag without a drop', () => {
    const drag = setUp()
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 160, 120))
    runFrame()
    drag.onPointerCancel()
    expect([drag.dragging.value, drag.ghost.value, drops]).toEqual([false, null, []])
    expect(surface.releasePointerCapture).toHaveBeenCalledWith(1)
  })

  it('held near the right edge keeps scrolling a frame at a time until the end, then stops', () => {
    const drag = setUp()
    let left = 0
    Object.defineProperty(surface, 'scrollLeft', { get: () => left, set: (v: number) => (left = Math.min(30, Math.max(0, v))) })
    drag.arm(pointer('pointerdown', 120, 120), subject, card)
    drag.onPointerMove(pointer('pointermove', 980, 120))
    const seen: number[] = []
    for (let i = 0; i < 5 && frames.length; i++) {
      runFrame()
      seen.push(left)
    }
    expect(seen).toEqual([12, 24, 30, 30])
    expect(frames).toHaveLength(0)
  })
})
