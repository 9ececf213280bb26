import { afterEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import BoardCardComposer from './BoardCardComposer.vue'
import BoardColumnComposer from './BoardColumnComposer.vue'

let wrapper: VueWrapper
afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
})

const enter = (fields: { shiftKey?: boolean; isComposing?: boolean; keyCode?: number } = {}) => {
  const event = new KeyboardEvent('keydown', { key: 'Enter', shiftKey: !!fields.shiftKey, isComposing: !!fields.isComposing, bubbles: true, cancelable: true })
  if (fields.keyCode) Object.defineProperty(event, 'keyCode', { value: fields.keyCode })
  return event
}

async function type(field: HTMLInputElement | HTMLTextAreaElement, text: string) {
  field.value = text
  field.dispatchEvent(new Event('input'))
  await flushPromises()
}

const cases = [
  ['a plain Enter submits', false, () => enter(), true],
  ['Enter during a composition does not', true, () => enter(), false],
  ['the Enter that ends a composition (isComposing) does not', false, () => enter({ isComposing: true }), false],
  ['the Enter that ends a composition (keyCode 229) does not', false, () => enter({ keyCode: 229 }), false],
] as const

describe('card composer', () => {
  async function mountCard(onSubmit = vi.fn(async () => true)) {
    wrapper = mount(BoardCardComposer, { props: { title: '', 'onUpdate:title': (v: string) => wrapper.setProps({ title: v }), onSubmit }, global: { plugins: [createAppI18n()] }, attachTo: document.body })
    await flushPromises()
    return { onSubmit, field: wrapper.find('textarea').element }
  }

  it.each([...cases, ['Shift+Enter breaks the line instead', false, () => enter({ shiftKey: true }), false]] as const)('%s', async (_, composing, key, submits) => {
    const { onSubmit, field } = await mountCard()
    await type(field, '  Book the venue ')
    if (composing) field.dispatchEvent(new Event('compositionstart'))
    field.dispatchEvent(key())
    await flushPromises()
    expect(onSubmit.mock.calls).toEqual(submits ? [['Book the venue']] : [])
  })

  it('empties and keeps focus after a success, keeps the title after a failure, and shows the title rule', async () => {
    const answers = [false, true]
    const { onSubmit, field } = await mountCard(vi.fn(async () => answers.shift()!))
    await type(field, 'Plan')
    field.dispatchEvent(enter())
    await flushPromises()
    expect((field as HTMLTextAreaElement).value).toBe('Plan')
    field.dispatchEvent(enter())
    await flushPromises()
    expect([(field as HTMLTextAreaElement).value, document.activeElement]).toEqual(['', field])
    await type(field, '   ')
    field.dispatchEvent(enter())
    await flushPromises()
    expect(onSubmit).toHaveBeenCalledTimes(2)
    expect(wrapper.find('[data-testid="board-card-composer-error"]').text()).toBe('A title is required')
  })

  it('Escape cancels', async () => {
    const { field } = await mountCard()
    field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(wrapper.emitted('cancel')).toHaveLength(1)
  })
})

describe('column composer', () => {
  async function mountColumn(onSubmit = vi.fn(async () => true)) {
    wrapper = mount(BoardColumnComposer, { props: { onSubmit, startOpen: true }, global: { plugins: [createAppI18n()] }, attachTo: document.body })
    await flushPromises()
    return { onSubmit, field: wrapper.find('input').element }
  }

  it.each(cases)('%s', async (_, composing, key, submits) => {
    const { onSubmit, field } = await mountColumn()
    await type(field, ' Doing ')
    if (composing) field.dispatchEvent(new Event('compositionstart'))
    field.dispatchEvent(key())
    await flushPromises()
    expect(onSubmit.mock.calls).toEqual(submits ? [['Doing']] : [])
  })

  it('a press outside closes it; Escape clears and closes', async () => {
    const { field } = await mountColumn()
    document.body.dispatchEvent(new MouseEvent('pointerdown', { button: 0, bubbles: true }))
    await flushPromises()
    expect(wrapper.emitted('close')).toHaveLength(1)
    await wrapper.find('[data-testid="board-add-column"]').trigger('click')
    await flushPromises()
    const again = wrapper.find('input').element
    await type(again, 'x')
    again.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    await flushPromises()
    expect([wrapper.emitted('close')?.length, wrapper.find('input').exists()]).toEqual([2, false])
    expect(field.isConnected).toBe(false)
  })
})
