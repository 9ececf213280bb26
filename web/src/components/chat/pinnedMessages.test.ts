import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import PinnedMessagesBar from './PinnedMessagesBar.vue'
import PinnedMessagesSheet from './PinnedMessagesSheet.vue'

enableAutoUnmount(afterEach)

const global = { plugins: [createAppI18n()], stubs: { teleport: true } }
const pin = (id: string, content: string, extra: Record<string, unknown> = {}) => ({ id, content, sender_name: 'Dara', created_at: '2026-01-02T09:00:00Z', ...extra })

describe('PinnedMessagesBar', () => {
  it.each([
    ['nothing pinned: no bar', [], false, null],
    ['one pin: its preview, no count', [pin('a', 'Fire drill at 3')], false, { preview: 'Fire drill at 3', count: null, cancel: false, disabled: false }],
    ['three pins: the first, and the count', [pin('a', 'First'), pin('b', 'Second'), pin('c', 'Third')], false, { preview: 'First', count: '3', cancel: false, disabled: false }],
    ['revealing: busy, the loading text and a cancel', [pin('a', 'First'), pin('b', 'Second')], true, { preview: 'Loading older messages…', count: null, cancel: true, disabled: true }],
  ])('%s', (_n, pinned, revealing, want) => {
    const w = mount(PinnedMessagesBar, { props: { pinned, channelId: 'c1', revealing }, global })
    if (!want) return expect(w.find('[data-testid="pinned-bar"]').exists()).toBe(false)
    expect(w.find('[data-testid="pinned-bar-preview"]').text()).toBe(want.preview)
    const count = w.find('[data-testid="pinned-bar-count"]')
    expect(count.exists() ? count.text() : null).toBe(want.count)
    expect(w.find('[data-testid="pinned-bar-cancel"]').exists()).toBe(want.cancel)
    expect(w.find('[data-testid="pinned-bar-jump"]').attributes('disabled') !== undefined).toBe(want.disabled)
  })

  it('a click jumps to the first pin; the count browses; cancel cancels', async () => {
    const w = mount(PinnedMessagesBar, { props: { pinned: [pin('a', 'x'), pin('b', 'y')], channelId: 'c1', revealing: false }, global })
    await w.find('[data-testid="pinned-bar-jump"]').trigger('click')
    await w.find('[data-testid="pinned-bar-count"]').trigger('click')
    expect(w.find('[data-testid="pinned-bar-count"]').attributes('aria-label')).toBe('2 pinned messages')
    await w.setProps({ revealing: true })
    await w.find('[data-testid="pinned-bar-cancel"]').trigger('click')
    expect([w.emitted('jump'), w.emitted('browse')?.length, w.emitted('cancel')?.length]).toEqual([[['a']], 1, 1])
  })

  it('shows the text of people as text, never as markup', () => {
    const w = mount(PinnedMessagesBar, { props: { pinned: [pin('a', '<img src=x onerror=alert(1)>')], channelId: 'c1', revealing: false }, global })
    expect(w.find('img').exists()).toBe(false)
    expect(w.find('[data-testid="pinned-bar-preview"]').text()).toBe('<img src=x onerror=alert(1)>')
  })
})

describe('PinnedMessagesSheet', () => {
  it.each([
    ['an open channel offers unpinning', true, 2],
    ['an archived channel does not', false, 0],
  ])('%s', async (_n, canUnpin, unpins) => {
    const w = mount(PinnedMessagesSheet, {
      props: { modelValue: true, pinned: [pin('a', 'One'), pin('b', 'Two', { sender_name: '' })], canUnpin },
      global,
      attachTo: document.body,
    })
    const rows = document.querySelectorAll('[data-testid="pinned-sheet-row"]')
    expect([...rows].map((r) => r.querySelector('.font-medium')?.textContent)).toEqual(['Dara', 'Unknown'])
    expect(document.querySelectorAll('[data-testid="pinned-sheet-unpin"]')).toHaveLength(unpins)
    ;(rows[1].querySelector('button') as HTMLButtonElement).click()
    if (canUnpin) (document.querySelector('[data-testid="pinned-sheet-unpin"]') as HTMLButtonElement).click()
    expect(w.emitted('jump')).toEqual([['b']])
    expect(w.emitted('unpin')).toEqual(canUnpin ? [['a']] : undefined)
  })
})
