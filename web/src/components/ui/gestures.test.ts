import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import PullToRefresh from './PullToRefresh.vue'
import ReorderList from './ReorderList.vue'

const global = { plugins: [createAppI18n()] }
let frames: FrameRequestCallback[] = []

function flushFrames() {
  const pending = frames
  frames = []
  for (const fn of pending) fn(0)
}

beforeEach(() => {
  vi.useFakeTimers()
  frames = []
  vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
  vi.stubGlobal('cancelAnimationFrame', () => undefined)
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
})

function touchEvent(type: string, points: Array<[number, number]>) {
  const event = new Event(type, { bubbles: true, cancelable: true })
  Object.defineProperty(event, 'touches', { value: points.map(([clientX, clientY]) => ({ clientX, clientY })) })
  return event
}

describe('PullToRefresh', () => {
  async function pull(wrapper: ReturnType<typeof mount>, down: number, extraFinger = false) {
    const scroller = wrapper.find('.pull-scroller').element
    scroller.dispatchEvent(touchEvent('touchstart', [[100, 100]]))
    scroller.dispatchEvent(touchEvent('touchmove', [[100, 110]]))
    scroller.dispatchEvent(touchEvent('touchmove', [[100, 110 + down]]))
    flushFrames()
    if (extraFinger) scroller.dispatchEvent(touchEvent('touchstart', [[100, 110 + down], [200, 200]]))
    scroller.dispatchEvent(touchEvent('touchend', []))
    await nextTick()
  }

  it.each([
    ['a 300 px pull', 300, false, 1],
    ['a 100 px pull', 100, false, 1],
    ['a 90 px pull', 90, false, 0],
    ['a pull cancelled by a second finger', 300, true, 0],
  ])('%s refreshes %i time(s)', async (_name, down, extraFinger, refreshes) => {
    const onRefresh = vi.fn(() => Promise.resolve())
    const wrapper = mount(PullToRefresh, { props: { onRefresh }, global })
    await pull(wrapper, down, extraFinger)
    expect(onRefresh).toHaveBeenCalledTimes(refreshes)
    wrapper.unmount()
  })

  it('keeps a quick refresh on screen for 450 ms', async () => {
    const onRefresh = () => new Promise((resolve) => setTimeout(resolve, 100))
    const wrapper = mount(PullToRefresh, { props: { onRefresh }, global })
    await pull(wrapper, 300)
    const pill = () => wrapper.find('[role="status"][aria-label]')
    await vi.advanceTimersByTimeAsync(440)
    expect(pill().attributes('style')).toContain('64px')
    await vi.advanceTimersByTimeAsync(20)
    expect(pill().attributes('style')).toContain('+ 0px')
    await vi.advanceTimersByTimeAsync(220)
    expect(pill().exists()).toBe(false)
    wrapper.unmount()
  })
})

describe('ReorderList', () => {
  const items = [{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }]

  function mountList() {
    const onReorder = vi.fn()
    const onMenu = vi.fn()
    const Host = defineComponent(() => () =>
      h(ReorderList, { items, onReorder, onMenu }, {
        default: ({ item, menu }: { item: { id: string }; menu: (id: string) => void }) =>
          h('div', { class: 'row', 'data-id': item.id, onContextmenu: () => menu(item.id) }, item.id),
      }),
    )
    const wrapper = mount(Host, { attachTo: document.body })
    for (const row of wrapper.findAll('[data-reorder-index]')) Object.defineProperty(row.element, 'offsetHeight', { value: 50 })
    return { wrapper, onReorder, onMenu }
  }

  function pointer(target: Element, type: string, y: number) {
    target.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, button: 0, clientY: y }))
  }

  // row pressed, pointer offsets moved through (released at the last), reorders and menus emitted
  it.each([
    ['press, menu, release', 0, [0], [], ['a']],
    ['drag 2.4 rows down', 0, [60, 120], [['b', 'c', 'a', 'd']], []],
    ['drag up by one row', 2, [-20, -50], [['a', 'c', 'b', 'd']], []],
    ['drag out and back', 0, [100, 3], [], []],
  ] as Array<[string, number, number[], string[][], string[]]>)('%s', (_name, start, moves, reorders, menus) => {
    const { wrapper, onReorder, onMenu } = mountList()
    const row = wrapper.findAll('.row')[start].element
    pointer(row, 'pointerdown', 100)
    row.dispatchEvent(new Event('contextmenu', { bubbles: true }))
    for (const move of moves) {
      pointer(row, 'pointermove', 100 + move)
      flushFrames()
    }
    pointer(row, 'pointerup', 100 + moves[moves.length - 1])
    expect(onReorder.mock.calls.map((call) => call[0])).toEqual(reorders)
    expect(onMenu.mock.calls.map((call) => call[0])).toEqual(menus)
    wrapper.unmount()
  })

  it('opens the menu of a row without a press (secondary click)', () => {
    const { wrapper, onMenu } = mountList()
    wrapper.findAll('.row')[3].element.dispatchEvent(new Event('contextmenu', { bubbles: true }))
    expect(onMenu).toHaveBeenCalledWith('d')
    wrapper.unmount()
  })
})
