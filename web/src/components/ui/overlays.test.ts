import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { hasInterceptors } from '@/router/backStack'
import AlertDialog from './AlertDialog.vue'
import BottomSheet from './BottomSheet.vue'
import DropdownMenu from './DropdownMenu.vue'
import { lockBodyScroll, openOverlayCount } from './overlayStack'

// A sheet holding a menu, with a confirmation dialog that the sheet can open.
const Stack = defineComponent({
  props: { dialogDismissible: { type: Boolean, default: true }, loading: { type: Boolean, default: false } },
  setup(props) {
    const sheet = ref(false)
    const menu = ref(false)
    const page = ref<string | number | null>(null)
    const dialog = ref(false)
    const screenEscapes = ref(0)
    window.addEventListener('keydown', (event) => event.key === 'Escape' && screenEscapes.value++)
    return { sheet, menu, page, dialog, screenEscapes, props }
  },
  render() {
    return h('div', [
      h(BottomSheet, { modelValue: this.sheet, title: 'Sheet', 'onUpdate:modelValue': (v: boolean) => (this.sheet = v) }, () =>
        h(DropdownMenu, {
          modelValue: this.menu,
          page: this.page,
          'onUpdate:modelValue': (v: boolean) => (this.menu = v),
          'onUpdate:page': (p: string | number | null) => (this.page = p),
        }),
      ),
      h(AlertDialog, {
        modelValue: this.dialog,
        title: 'Delete?',
        dismissible: this.props.dialogDismissible,
        loading: this.props.loading,
        'onUpdate:modelValue': (v: boolean) => (this.dialog = v),
      }),
    ])
  },
})

let wrapper: VueWrapper<InstanceType<typeof Stack>>

async function escape(init: KeyboardEventInit = {}) {
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, ...init }))
  await nextTick()
  await nextTick()
}

function mountStack(props: Record<string, unknown> = {}) {
  wrapper = mount(Stack, { props, global: { plugins: [createAppI18n()] }, attachTo: document.body })
  return wrapper.vm
}

beforeEach(() => {
  vi.spyOn(console, 'log').mockImplementation(() => undefined)
  vi.stubGlobal('requestAnimationFrame', () => 1)
  vi.stubGlobal('cancelAnimationFrame', () => undefined)
})

afterEach(() => {
  wrapper?.unmount()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('overlay Escape order', () => {
  it.each([
    ['dialog over sheet', ['sheet', 'dialog'], [['sheet'], [], []]],
    ['menu inside sheet', ['sheet', 'menu'], [['sheet'], [], []]],
    ['menu, sheet and dialog', ['sheet', 'menu', 'dialog'], [['sheet', 'menu'], ['sheet'], [], []]],
  ])('%s closes one overlay per Escape', async (_name, opening, afterEachEscape) => {
    const vm = mountStack()
    for (const overlay of opening) {
      ;(vm as unknown as Record<string, boolean>)[overlay] = true
      await nextTick()
    }
    for (const stillOpen of afterEachEscape) {
      await escape()
      const open = ['sheet', 'menu', 'dialog'].filter((name) => (vm as unknown as Record<string, boolean>)[name])
      expect(open).toEqual(stillOpen)
    }
    expect(vm.screenEscapes).toBe(1)
    expect(hasInterceptors()).toBe(false)
  })

  it('returns a menu from its sub-page before closing it', async () => {
    const vm = mountStack()
    vm.sheet = true
    vm.menu = true
    await nextTick()
    vm.page = 'colours'
    await nextTick()
    await escape()
    expect([vm.menu, vm.page]).toEqual([true, null])
    await escape()
    expect([vm.menu, vm.sheet]).toEqual([false, true])
  })

  it('resets the page when a menu on a sub-page closes', async () => {
    const vm = mountStack()
    vm.sheet = true
    vm.menu = true
    await nextTick()
    vm.page = 'colours'
    await nextTick()
    vm.menu = false
    await nextTick()
    expect(vm.page).toBeNull()
  })

  it('leaves Escape to an IME composition', async () => {
    const vm = mountStack()
    vm.sheet = true
    await nextTick()
    await escape({ isComposing: true })
    expect(vm.sheet).toBe(true)
  })

  it.each([
    ['not dismissible', { dialogDismissible: false }],
    ['loading', { loading: true }],
  ])('a %s dialog ignores Escape and its backdrop, and still holds Escape from the sheet', async (_name, props) => {
    const vm = mountStack(props)
    vm.sheet = true
    await nextTick()
    vm.dialog = true
    await nextTick()
    await escape()
    document.querySelector<HTMLElement>('[data-testid="alert-backdrop"]')!.click()
    await nextTick()
    expect([vm.dialog, vm.sheet]).toEqual([true, true])
  })

  it('cancels a dismissible dialog on a backdrop click but not a sheet on its scrim', async () => {
    const vm = mountStack()
    vm.sheet = true
    await nextTick()
    ;(document.querySelector('[role="dialog"]')!.parentElement as HTMLElement).click()
    vm.dialog = true
    await nextTick()
    document.querySelector<HTMLElement>('[data-testid="alert-backdrop"]')!.click()
    await nextTick()
    expect([vm.dialog, vm.sheet]).toEqual([false, true])
  })
})

describe('scroll lock', () => {
  it('stays locked until the last sheet or dialog closes, in any order', async () => {
    document.body.style.overflow = 'auto'
    const vm = mountStack()
    vm.sheet = true
    await nextTick()
    vm.dialog = true
    await nextTick()
    expect(document.body.style.overflow).toBe('hidden')
    vm.sheet = false
    await nextTick()
    expect(document.body.style.overflow).toBe('hidden')
    vm.dialog = false
    await nextTick()
    expect(document.body.style.overflow).toBe('auto')
    expect(openOverlayCount()).toBe(0)
  })

  it('counts holders and ignores a second release', () => {
    document.body.style.overflow = ''
    const first = lockBodyScroll()
    const second = lockBodyScroll()
    first()
    first()
    expect(document.body.style.overflow).toBe('hidden')
    second()
    expect(document.body.style.overflow).toBe('')
  })

  it('unlocks when an open sheet is unmounted', async () => {
    document.body.style.overflow = ''
    const vm = mountStack()
    vm.sheet = true
    await nextTick()
    wrapper.unmount()
    expect([document.body.style.overflow, openOverlayCount(), hasInterceptors()]).toEqual(['', 0, false])
  })
})
