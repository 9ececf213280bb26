import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import Snackbar from './Snackbar.vue'
import { toastBottom } from './toastPlacement'

enableAutoUnmount(afterEach)

describe('toastBottom', () => {
  it.each([
    ['no composer on screen', 800, [], 24],
    ['a composer 64 px tall at the bottom', 800, [736], 76],
    ['the higher of a composer and an open list', 800, [736, 560], 252],
    ['a composer out of view is ignored', 800, [0, 900], 24],
    ['a composer lower than the base gap', 800, [790], 24],
  ])('%s', (_n, height, tops, want) => expect(toastBottom(height, tops)).toBe(want))
})

describe('the toast over a composer', () => {
  afterEach(() => {
    document.body.innerHTML = ''
    vi.unstubAllGlobals()
  })

  /** A composer whose top the test moves, and frames the test runs by hand. */
  function screen() {
    const composer = document.createElement('div')
    composer.dataset.testid = 'chat-input'
    let top = 736
    composer.getBoundingClientRect = () => ({ top, height: innerHeight - top, width: 600 }) as DOMRect
    document.body.append(composer)
    let frames: FrameRequestCallback[] = []
    vi.stubGlobal('requestAnimationFrame', (fn: FrameRequestCallback) => frames.push(fn))
    vi.stubGlobal('cancelAnimationFrame', () => (frames = []))
    const frame = () => {
      const due = frames
      frames = []
      for (const fn of due) fn(0)
    }
    return { frame, setTop: (next: number) => (top = next) }
  }

  const bottomOf = () => document.querySelector<HTMLElement>('[data-testid="snackbar"]')!.style.bottom

  it('stands above the composer, and above a suggestion list that opens while it shows', async () => {
    vi.stubGlobal('innerHeight', 800)
    const { frame, setTop } = screen()
    const wrapper = mount(Snackbar, { props: { modelValue: true, message: 'Couldn’t send' }, attachTo: document.body })
    await wrapper.vm.$nextTick()
    expect(bottomOf()).toBe('76px')
    setTop(560)
    frame()
    await wrapper.vm.$nextTick()
    expect(bottomOf()).toBe('252px')
  })
})
