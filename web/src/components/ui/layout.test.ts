import { describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import Header from './Header.vue'
import Layout from './Layout.vue'

const global = { plugins: [createAppI18n()] }

function page(withSubheader: boolean) {
  const showList = ref(true)
  const Page = defineComponent(() => () =>
    h(Layout, null, {
      header: () => h(Header, { title: 'Home' }),
      ...(withSubheader ? { subheader: () => h('nav', 'chips') } : {}),
      default: () => (showList.value ? h('div', { class: 'list', style: 'overflow:auto' }, 'rows') : h('p', 'empty')),
    }),
  )
  return { wrapper: mount(Page, { global, attachTo: document.body }), showList }
}

async function scrollList(wrapper: ReturnType<typeof mount>, top: number) {
  const list = wrapper.find('.list').element as HTMLElement
  Object.defineProperty(list, 'scrollHeight', { value: 1000, configurable: true })
  Object.defineProperty(list, 'clientHeight', { value: 400, configurable: true })
  list.scrollTop = top
  list.dispatchEvent(new Event('scroll'))
  await nextTick()
}

describe('Layout', () => {
  it.each([
    [false, 0, 'border-transparent'],
    [false, 120, 'border-border/60'],
    [true, 120, 'border-transparent'],
  ])('subheader=%s scrolled to %i gives the header %s', async (withSubheader, top, border) => {
    const { wrapper } = page(withSubheader)
    await nextTick()
    await scrollList(wrapper, top)
    expect(wrapper.find('header').classes()).toContain(border)
    wrapper.unmount()
  })

  it('forgets a scrolled element that left the frame', async () => {
    const { wrapper, showList } = page(false)
    await scrollList(wrapper, 120)
    showList.value = false
    await nextTick()
    await nextTick()
    expect(wrapper.find('header').classes()).toContain('border-transparent')
    wrapper.unmount()
  })
})
