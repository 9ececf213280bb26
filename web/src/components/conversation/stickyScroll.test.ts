import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref, shallowRef } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import type { Message } from './messageModel'
import { stickyScroll } from './stickyScroll'

enableAutoUnmount(afterEach)

// A scroller with the geometry a layout engine would give it.
function fakeScroller(height = 500) {
  const el = document.createElement('div')
  let top = 0
  let content = 5000
  const max = () => Math.max(content, height) - height
  Object.defineProperty(el, 'clientHeight', { get: () => height })
  Object.defineProperty(el, 'scrollHeight', { get: () => Math.max(content, height) })
  Object.defineProperty(el, 'scrollTop', { get: () => top, set: (v: number) => (top = Math.max(0, Math.min(v, max()))) })
  return {
    el,
    setContent: (c: number) => (content = c),
    /** A person scrolling: the scroll position moves and the scroll event follows. */
    scrollTo(v: number) {
      el.scrollTop = v
      el.dispatchEvent(new Event('scroll'))
    },
    fromEnd: () => Math.max(content, height) - height - top,
  }
}

const msg = (id: string, sender = 'u2', status: Message['status'] = 'sent'): Message => ({ id, sender_id: sender, status })
const many = (from: number, n: number) => Array.from({ length: n }, (_, i) => msg(`m${from + i}`))

function setup(initial: Message[] = many(0, 30), options: { hasMore?: boolean; scrollOffset?: () => number } = {}) {
  const scroller = fakeScroller()
  const messages = shallowRef(initial)
  const loading = ref(false)
  const hasMore = ref(options.hasMore ?? true)
  const onLoadMore = vi.fn()
  let api!: ReturnType<typeof stickyScroll>
  const Host = defineComponent({
    setup() {
      api = stickyScroll({
        messages,
        userId: 'me',
        loading,
        hasMore,
        parentEl: ref(scroller.el),
        sizerEl: ref(null),
        scrollToBottom: () => (scroller.el.scrollTop = scroller.el.scrollHeight),
        onLoadMore,
        scrollOffset: options.scrollOffset,
      })
      scroller.el.addEventListener('scroll', () => api.onScroll())
      return () => h('div')
    },
  })
  const wrapper = mount(Host)
  return { scroller, messages, loading, hasMore, onLoadMore, api: () => api, wrapper }
}

// Long enough for the sticky phase to settle and its checks to pass.
async function settle() {
  await vi.advanceTimersByTimeAsync(6000)
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame', 'performance', 'Date'] })
})
afterEach(() => vi.useRealTimers())

describe('stickyScroll', () => {
  it('sticks to the bottom on the first filling and keeps no count while sticky', async () => {
    const t = setup([])
    t.messages.value = many(0, 30)
    await nextTick()
    expect(t.api().isStickyBottom.value).toBe(true)
    expect(t.scroller.fromEnd()).toBe(0)
    t.messages.value = [...t.messages.value, msg('new')]
    await nextTick()
    expect(t.api().newMessageCount.value).toBe(0)
  })

  it.each([
    { name: 'another user\'s message while reading above', sender: 'u2', count: 1, pinned: false },
    { name: 'the user\'s own message', sender: 'me', count: 0, pinned: true },
  ])('$name', async ({ sender, count, pinned }) => {
    const t = setup()
    await nextTick()
    await settle()
    expect(t.api().isStickyBottom.value).toBe(false)
    t.scroller.el.dispatchEvent(new WheelEvent('wheel', { deltaY: -100 }))
    t.scroller.scrollTo(t.scroller.el.scrollTop - 500)
    expect(t.api().isScrolledUp.value).toBe(true)
    t.messages.value = [...t.messages.value, msg('arrival', sender)]
    await nextTick()
    expect(t.api().newMessageCount.value).toBe(count)
    expect(t.scroller.fromEnd() === 0).toBe(pinned)
  })

  it('ends the sticky phase on one upward wheel turn', async () => {
    const t = setup()
    await nextTick()
    expect(t.api().isStickyBottom.value).toBe(true)
    t.scroller.el.dispatchEvent(new WheelEvent('wheel', { deltaY: 3 }))
    expect(t.api().isStickyBottom.value).toBe(true)
    t.scroller.el.dispatchEvent(new WheelEvent('wheel', { deltaY: -1 }))
    expect(t.api().isStickyBottom.value).toBe(false)
  })

  it.each([
    { move: 10, sticky: true },
    { move: 11, sticky: false },
  ])('a touch moving down $move px keeps sticky: $sticky', async ({ move, sticky }) => {
    const t = setup()
    await nextTick()
    const touch = (type: string, y: number) => {
      const event = new Event(type) as Event & { touches: Array<{ clientY: number }> }
      event.touches = [{ clientY: y }]
      t.scroller.el.dispatchEvent(event)
    }
    touch('touchstart', 100)
    touch('touchmove', 100 + move)
    expect(t.api().isStickyBottom.value).toBe(sticky)
  })

  it('asks once for older history per first message, and again once the top was left behind', async () => {
    const t = setup()
    await nextTick()
    await settle()
    t.scroller.scrollTo(300)
    t.scroller.scrollTo(200)
    expect(t.onLoadMore).toHaveBeenCalledTimes(1)
    t.scroller.scrollTo(900)
    t.scroller.scrollTo(100)
    expect(t.onLoadMore).toHaveBeenCalledTimes(2)
    t.hasMore.value = false
    t.scroller.scrollTo(900)
    t.scroller.scrollTo(100)
    expect(t.onLoadMore).toHaveBeenCalledTimes(2)
  })

  it.each([
    { name: 'rows drawn shifted far above the list\'s real place', shift: 4500, asks: 0 },
    { name: 'no shift', shift: 0, asks: 1 },
  ])('asks for older history by the list\'s own offset: $name', async ({ shift, asks }) => {
    let scroller!: ReturnType<typeof fakeScroller>
    const t = setup(many(0, 30), { scrollOffset: () => scroller.el.scrollTop + shift })
    scroller = t.scroller
    await nextTick()
    await settle()
    t.scroller.scrollTo(900)
    t.scroller.scrollTo(200)
    expect(t.onLoadMore).toHaveBeenCalledTimes(asks)
  })

  it('asks again after a load that left the scroller unfilled, but never after a failing one', async () => {
    const t = setup(many(100, 3))
    t.scroller.setContent(300)
    await nextTick()
    await settle()
    t.scroller.scrollTo(0)
    expect(t.onLoadMore).toHaveBeenCalledTimes(1)
    // The service fails: nothing was added, so the first message is the same.
    for (let i = 0; i < 3; i++) {
      t.loading.value = true
      await nextTick()
      t.loading.value = false
      await nextTick()
    }
    expect(t.onLoadMore).toHaveBeenCalledTimes(1)
    // A page that arrives and still does not fill the scroller: the next page is asked for.
    t.loading.value = true
    await nextTick()
    t.messages.value = [...many(97, 3), ...t.messages.value]
    t.loading.value = false
    await nextTick()
    await nextTick()
    expect(t.onLoadMore).toHaveBeenCalledTimes(2)
  })

  it('clears everything for an empty conversation', async () => {
    const t = setup()
    await nextTick()
    t.messages.value = []
    await nextTick()
    expect([t.api().isStickyBottom.value, t.api().newMessageCount.value, t.api().isScrolledUp.value]).toEqual([false, 0, false])
  })
})
