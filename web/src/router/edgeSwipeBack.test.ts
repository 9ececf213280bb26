import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installEdgeSwipeBack } from './edgeSwipeBack'

type Step = [x: number, y: number, at: number]

let element: HTMLElement
let clock = 0
let remove: () => void
const dispatch = vi.fn(() => Promise.resolve())

function touch(type: string, x: number, y: number, target: EventTarget = element) {
  const event = new Event(type, { bubbles: true, cancelable: true }) as TouchEvent
  const touches = type === 'touchend' ? [] : [{ clientX: x, clientY: y, target }]
  Object.defineProperty(event, 'touches', { value: touches })
  target.dispatchEvent(event)
}

function swipe(steps: Step[], target: EventTarget = element) {
  const [first, ...rest] = steps
  clock = first[2]
  touch('touchstart', first[0], first[1], target)
  for (const [x, y, at] of rest) {
    clock = at
    touch('touchmove', x, y, target)
  }
  touch('touchend', 0, 0, target)
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  document.body.innerHTML = '<main><input id="field"><div data-swipe-back-panel><p id="panel">x</p></div></main>'
  element = document.querySelector('main')!
  remove = installEdgeSwipeBack(element, dispatch, () => clock)
  dispatch.mockClear()
})

afterEach(() => {
  remove()
  vi.restoreAllMocks()
})

describe('signed-out edge swipe', () => {
  it.each([
    ['from the edge, 60 px right within 600 ms', [[10, 100, 0], [40, 102, 100], [70, 104, 200]], 1],
    ['starting 21 px from the edge', [[21, 100, 0], [90, 100, 100]], 0],
    ['too slow', [[5, 100, 0], [30, 100, 300], [66, 100, 601]], 0],
    ['turning vertical', [[5, 100, 0], [8, 112, 50], [70, 112, 100]], 0],
    ['only 59 px', [[5, 100, 0], [64, 100, 100]], 0],
  ] as Array<[string, Step[], number]>)('%s dispatches %i time(s)', (_name, steps, times) => {
    swipe(steps)
    expect(dispatch).toHaveBeenCalledTimes(times)
  })

  it.each(['#field', '#panel'])('ignores a swipe that starts on %s', (selector) => {
    swipe([[5, 100, 0], [80, 100, 100]], document.querySelector(selector)!)
    expect(dispatch).not.toHaveBeenCalled()
  })

  it('swallows the click that follows a committed swipe', () => {
    const onClick = vi.fn()
    element.addEventListener('click', onClick)
    swipe([[5, 100, 0], [80, 100, 100]])
    element.click()
    element.click()
    expect(onClick).toHaveBeenCalledTimes(1)
  })
})
