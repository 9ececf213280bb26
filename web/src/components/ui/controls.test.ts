import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, provide, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import Avatar from './Avatar.vue'
import Button from './Button.vue'
import Fab from './Fab.vue'
import Header from './Header.vue'
import Input from './Input.vue'
import RoleBadge from './RoleBadge.vue'
import SegmentedControl from './SegmentedControl.vue'
import Select from './Select.vue'
import { createHeaderActionHost } from './headerActionHost'
import { headerScrolledKey } from './injectionKeys'

const i18n = createAppI18n()
const global = { plugins: [i18n] }

afterEach(() => {
  vi.unstubAllGlobals()
  document.body.innerHTML = ''
})

// A parent that keeps only digits, as a code field does.
const DigitsOnly = defineComponent({
  setup() {
    const code = ref('12')
    return () => h(Input, { modelValue: code.value, 'onUpdate:modelValue': (v: string) => (code.value = v.replace(/\D/g, '')) })
  },
})

describe('Input', () => {
  it('reverts a refused letter after the next render', async () => {
    const wrapper = mount(DigitsOnly, { global })
    const input = wrapper.find('input').element
    input.value = '12a'
    input.dispatchEvent(new Event('input'))
    await nextTick()
    await nextTick()
    expect(input.value).toBe('12')
  })

  it('leaves the field alone while an IME composes, then applies the rule', async () => {
    const wrapper = mount(DigitsOnly, { global })
    const input = wrapper.find('input').element
    input.dispatchEvent(new CompositionEvent('compositionstart'))
    input.value = '12ក'
    input.dispatchEvent(new InputEvent('input', { isComposing: true }))
    await nextTick()
    await nextTick()
    expect(input.value).toBe('12ក')
    input.dispatchEvent(new CompositionEvent('compositionend'))
    await nextTick()
    await nextTick()
    expect(input.value).toBe('12')
  })
})

describe('Avatar', () => {
  it.each([
    ['', '?', '#c0392b'],
    ['   ', '?', '#c0392b'],
    ['a', 'A', '#0e8a5f'],
    ['  élodie', 'É', null],
    ['😀 smile', '😀', null],
  ])('%j shows %s', (name, initial, colour) => {
    const wrapper = mount(Avatar, { props: { name }, global })
    expect(wrapper.text()).toBe(initial)
    if (colour) expect(wrapper.find('[data-testid="avatar"]').element.getAttribute('style')).toContain(colour)
  })

  it('falls back to the initial when the picture fails and retries a new address', async () => {
    const wrapper = mount(Avatar, { props: { name: 'bo', src: 'https://cdn.example/a.jpg' }, global })
    await wrapper.find('img').trigger('error')
    expect([wrapper.find('img').exists(), wrapper.text()]).toEqual([false, 'B'])
    await wrapper.setProps({ src: 'https://cdn.example/b.jpg' })
    expect(wrapper.find('img').attributes('src')).toBe('https://cdn.example/b.jpg')
  })

  it('announces the online dot', () => {
    const wrapper = mount(Avatar, { props: { name: 'x', online: true }, global })
    expect(wrapper.find('.sr-only').text()).toBe(i18n.global.t('presence.online'))
  })
})

describe('Button', () => {
  it('shows a spinner with its content while loading and cannot be clicked', async () => {
    const onClick = vi.fn()
    const wrapper = mount(Button, { props: { loading: true, onClick }, slots: { default: 'Save' }, global })
    await wrapper.trigger('click')
    expect([wrapper.attributes('disabled'), wrapper.find('[role="status"]').exists(), wrapper.text()]).toEqual(['', true, 'Save'])
    expect(onClick).not.toHaveBeenCalled()
  })

  it('replaces its content with the loading text', () => {
    const wrapper = mount(Button, { props: { loading: true, loadingText: 'Saving…' }, slots: { default: 'Save' }, global })
    expect(wrapper.text()).toBe('Saving…')
  })
})

describe('choices', () => {
  const options = [
    { value: 'a', label: 'Alpha' },
    { value: 'b', label: 'Beta' },
  ]

  it('SegmentedControl emits also for the current option', async () => {
    const wrapper = mount(SegmentedControl, { props: { modelValue: 'a', options }, global })
    await wrapper.find('[data-value="a"]').trigger('click')
    expect(wrapper.emitted('update:modelValue')).toEqual([['a']])
  })

  it('Select shows an empty trigger for an unknown model and emits only a change', async () => {
    vi.stubGlobal('requestAnimationFrame', () => 1)
    const wrapper = mount(Select, { props: { modelValue: 'zzz', options }, global, attachTo: document.body })
    expect(wrapper.find('button').text()).toBe('')
    await wrapper.setProps({ modelValue: 'a' })
    await wrapper.find('button').trigger('click')
    document.querySelectorAll<HTMLElement>('[role="menuitemradio"]')[0].click()
    await nextTick()
    expect(document.querySelector('[role="menu"]')).toBeNull()
    await wrapper.find('button').trigger('click')
    document.querySelectorAll<HTMLElement>('[role="menuitemradio"]')[1].click()
    expect(wrapper.emitted('update:modelValue')).toEqual([['b']])
    wrapper.unmount()
  })

  it.each([
    ['owner', 'settings.owner'],
    ['admin', 'settings.admin'],
    ['member', 'settings.member'],
    ['guest', 'settings.member'],
  ])('RoleBadge for %s reads %s', (role, key) => {
    expect(mount(RoleBadge, { props: { role }, global }).text()).toBe(i18n.global.t(key))
  })
})

describe('headers', () => {
  it.each([
    [{}, true, 'border-border/60'],
    [{ tint: 'dark' }, true, 'border-transparent'],
    [{ tint: 'light', bordered: true }, true, 'border-transparent'],
    [{ bordered: true }, false, 'border-border/60'],
    [{}, false, 'border-transparent'],
  ] as Array<[Record<string, unknown>, boolean, string]>)('Header %j scrolled=%s draws %s', (props, scrolled, border) => {
    const Page = defineComponent(() => {
      provide(headerScrolledKey, ref(scrolled))
      return () => h(Header as never, { title: 'T', ...props })
    })
    expect(mount(Page, { global }).find('header').classes()).toContain(border)
  })

  it('moves the page action into the header in the wide layout', async () => {
    vi.stubGlobal('matchMedia', () => ({ matches: true, addEventListener() {}, removeEventListener() {} }))
    const Page = defineComponent(() => {
      createHeaderActionHost()
      return () => h('div', [h(Header, { title: 'Boards' }), h(Fab, { label: 'New board' }, () => '+')])
    })
    const wrapper = mount(Page, { global, attachTo: document.body })
    await nextTick()
    const fab = wrapper.find('button[aria-label="New board"]')
    expect(fab.element.closest('header')).not.toBeNull()
    expect(fab.classes()).not.toContain('fixed')
    wrapper.unmount()
  })
})
