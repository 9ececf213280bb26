import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import type { Message } from '@/components/conversation/messageModel'
import MessageContextMenu from './MessageContextMenu.vue'

const apiGet = vi.hoisted(() => vi.fn())
vi.mock('@/services/api', async (original) => ({ ...(await original<typeof import('@/services/api')>()), apiGet }))

enableAutoUnmount(afterEach)
beforeEach(() => setActivePinia(createPinia()))
afterEach(() => {
  vi.clearAllMocks()
  document.body.replaceChildren()
})

const msg = (over: Partial<Message> = {}): Message => ({
  id: 'm-1',
  channel_id: 'c-1',
  seq: 3,
  sender_id: 'u-me',
  content: 'hello',
  created_at: '2026-01-01T00:00:00Z',
  status: 'sent',
  ...over,
})
const file = (name: string) => ({ url: `https://files.test/${name}`, name, mime_type: 'application/pdf', size: 2048 })

function open(props: Record<string, unknown> = {}) {
  const anchor = document.createElement('div')
  document.body.appendChild(anchor)
  return mount(MessageContextMenu, {
    props: { visible: true, message: msg(), isMe: true, teamId: 't-1', anchorEl: anchor, ...props },
    global: { plugins: [createAppI18n()] },
    attachTo: document.body,
  })
}
const q = (css: string) => document.body.querySelector<HTMLElement>(css)
const all = (css: string) => [...document.body.querySelectorAll<HTMLElement>(css)]
/** A row's parts, as a person reads them apart. */
const parts = (row: HTMLElement) => [...row.querySelectorAll('span')].filter((s) => !s.querySelector('span')).map((s) => s.textContent?.trim()).filter(Boolean).join('|')

describe('message menu actions', () => {
  it.each([
    { item: 'menu-reply', event: 'reply' },
    { item: 'menu-open-thread', event: 'open-thread' },
    { item: 'menu-copy', event: 'copy' },
    { item: 'menu-pin', event: 'pin' },
    { item: 'menu-delete', event: 'delete' },
  ])('$item emits $event', async ({ item, event }) => {
    const wrapper = open()
    q(`[data-testid="${item}"]`)!.click()
    expect(Object.keys(wrapper.emitted())).toContain(event)
  })

  it('a quick reaction emits its emoji, the current one is marked pressed', async () => {
    const wrapper = open({ message: msg({ reactions: [{ emoji: '👀', count: 1, reacted: true, users: [] }] }) })
    expect(q('[data-emoji="👀"]')!.getAttribute('aria-pressed')).toBe('true')
    expect(q('[data-emoji="👀"]')!.getAttribute('aria-label')).toBe('Remove eyes reaction')
    q('[data-emoji="🎉"]')!.click()
    expect(wrapper.emitted('react')).toEqual([['🎉']])
  })

  it('one attachment is saved at once and the menu closes', () => {
    const wrapper = open({ message: msg({ attachments: [file('plan.pdf')] }) })
    q('[data-testid="menu-download"]')!.click()
    expect(wrapper.emitted('download')).toEqual([[{ url: 'https://files.test/plan.pdf', name: 'plan.pdf', mimeType: 'application/pdf' }]])
    expect(wrapper.emitted('close')).toHaveLength(1)
  })

  it('several attachments open the file list; a row saves and the menu stays', async () => {
    const wrapper = open({ message: msg({ attachments: [file('a.pdf'), file('b.pdf')] }) })
    q('[data-testid="menu-download"]')!.click()
    await nextTick()
    expect(all('[data-testid="menu-file"]').map(parts)).toEqual(['a|PDF · 2.0 KB', 'b|PDF · 2.0 KB'])
    all('[data-testid="menu-file"]')[1].click()
    expect(wrapper.emitted('download')).toEqual([[{ url: 'https://files.test/b.pdf', name: 'b.pdf', mimeType: 'application/pdf' }]])
    expect(wrapper.emitted('close')).toBeUndefined()
  })

  it('readers are named from the roster, else unknown; the sender is not a reader', async () => {
    open({ message: msg({ read_by: ['u-me', 'u-bo', 'u-gone'] }), members: [{ id: 'u-bo', display_name: 'Bopha', avatar_url: null, is_active: true }] })
    expect(q('[data-testid="menu-readers"]')!.textContent?.trim()).toBe('Read by 2')
    q('[data-testid="menu-readers"]')!.click()
    await nextTick()
    expect(all('[data-testid="menu-reader"]').map(parts)).toEqual(['B|Bopha|✓', 'U|Unknown|✓'])
  })
  it('opened from the read tick it starts on the readers, and back leads to the actions', async () => {
    open({ initialView: 'readers', message: msg({ read_by: ['u-bo'] }), members: [{ id: 'u-bo', display_name: 'Bopha', avatar_url: null, is_active: true }] })
    await nextTick()
    expect(q('[data-testid="message-menu"] [data-view]')!.dataset.view).toBe('readers')
    expect(all('[data-testid="menu-reader"]').map(parts)).toEqual(['B|Bopha|✓'])
    q('[data-testid="message-menu"] [data-view] button[aria-label="Cancel"]')!.click()
    await nextTick()
    expect(q('[data-testid="message-menu"] [data-view]')!.dataset.view).toBe('menu')
  })
})

describe('who reacted', () => {
  it('lists the service groups by emoji', async () => {
    apiGet.mockResolvedValueOnce({ reactions: [{ emoji: '👍', users: [{ id: 'u1', name: 'Alice' }, { id: 'u2', name: 'Bo' }] }] })
    open({ initialView: 'reactions', message: msg({ reactions: [{ emoji: '👍', count: 2, reacted: false, users: [] }] }) })
    await flushPromises()
    expect(apiGet).toHaveBeenCalledWith('/teams/t-1/channels/c-1/messages/m-1/reactions')
    expect(all('[data-testid="reaction-user"]').map(parts)).toEqual(['A|Alice', 'B|Bo'])
  })

  it('a failed load leaves the list empty and says so in the log', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    apiGet.mockRejectedValueOnce(new Error('500'))
    open({ message: msg({ reactions: [{ emoji: '👍', count: 1, reacted: false, users: [] }] }) })
    q('[data-testid="menu-view-reactions"]')!.click()
    await flushPromises()
    expect(q('[data-testid="menu-reactions-list"]')).not.toBeNull()
    expect(all('[data-testid="reaction-group"]')).toEqual([])
    expect(warn).toHaveBeenCalledWith('[context-menu] failed to load reaction users', expect.any(Error))
  })
})

describe('closing', () => {
  it('Escape and the backdrop close it; Escape leaves it open while the emoji sheet is up', async () => {
    const wrapper = open()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(wrapper.emitted('close')).toHaveLength(1)
    q('[data-testid="message-menu-backdrop"]')!.click()
    expect(wrapper.emitted('close')).toHaveLength(2)
    q('[data-testid="more-reactions"]')!.click()
    await nextTick()
    expect(q('[data-testid="emoji-picker-sheet"]')).not.toBeNull()
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    expect(wrapper.emitted('close')).toHaveLength(2)
  })

  it('with neither point nor anchor it logs and keeps its last place', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    open({ anchorEl: null, anchorPoint: null })
    expect(warn).toHaveBeenCalledWith('[context-menu] nothing to position against')
  })
})
