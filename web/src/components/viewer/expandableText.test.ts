import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { expandableText } from './expandableText'

enableAutoUnmount(afterEach)

/** A block whose layout is given: the test engine has none. */
function setUp(scrollHeight: number, clientHeight: number) {
  let api!: ReturnType<typeof expandableText>
  const Host = defineComponent({
    setup() {
      api = expandableText()
      return () => h('div', { ref: (el) => (api.contentRef.value = el as HTMLElement) }, 'text')
    },
  })
  const wrapper = mount(Host)
  const el = wrapper.element as HTMLElement
  Object.defineProperty(el, 'scrollHeight', { configurable: true, get: () => scrollHeight })
  Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => clientHeight })
  return { api, el }
}

describe('expandableText', () => {
  it.each([
    ['more than 1 px hidden overflows', 62, 60, true],
    ['1 px is rounding, not overflow', 61, 60, false],
    ['fits', 40, 40, false],
    ['no height yet: not measured', 90, 0, false],
  ])('%s', (_name, scroll, client, overflowing) => {
    const { api } = setUp(scroll, client)
    api.measure()
    expect(api.overflowing.value).toBe(overflowing)
  })

  it('is not measured while expanded; collapsing scrolls back to the top and measures again', async () => {
    const { api, el } = setUp(200, 60)
    api.measure()
    api.toggle()
    expect(api.expanded.value).toBe(true)
    Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => 200 })
    api.measure()
    expect(api.overflowing.value).toBe(true)
    el.scrollTop = 80
    Object.defineProperty(el, 'clientHeight', { configurable: true, get: () => 60 })
    api.toggle()
    await nextTick()
    expect([api.expanded.value, el.scrollTop, api.overflowing.value]).toEqual([false, 0, true])
  })
})
