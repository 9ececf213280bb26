import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { getActivePinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { dismiss, toast } from '@/components/shell/toast'
import { httpFailure, NetworkError } from '@/services/api'
import { useChannelsStore } from '@/stores/channels'
import { freshStore, ME } from '@/stores/chat/testing/chatHarness'
import MessageMenuHost from './MessageMenuHost.vue'

enableAutoUnmount(afterEach)
afterEach(() => {
  dismiss()
  vi.restoreAllMocks()
  document.body.replaceChildren()
})

type Role = 'owner' | 'admin' | 'member'

function setup(role: Role = 'member') {
  const h = freshStore()
  const channels = useChannelsStore()
  h.peers.role.mockReturnValue(role === 'owner' ? 'owner' : 'member')
  channels.channels = [{ id: 'c1', kind: 'channel', name: 'general', role: role === 'admin' ? 'admin' : 'member' } as never]
  channels.activeChannelId = 'c1'
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: { render: () => null } }] })
  const wrapper = mount(MessageMenuHost, {
    global: { plugins: [createAppI18n(), getActivePinia()!, router] },
    attachTo: document.body,
  })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  const host = wrapper.vm as unknown as {
    askDelete(id: string): void
    setPinned(id: string, pinned: boolean): void
    react(id: string, emoji: string): void
  }
  return { chat: h.store, wrapper, host }
}

const minutesAgo = (n: number) => new Date(Date.UTC(2026, 0, 2) - n * 60_000).toISOString()
const message = (over: { id?: string; sender_id?: string; age?: number } = {}) =>
  ({ id: over.id ?? 'm1', channel_id: 'c1', sender_id: over.sender_id ?? ME, content: 'hi', created_at: minutesAgo(over.age ?? 1) }) as never

const dialog = () => document.body.querySelector<HTMLElement>('[role="alertdialog"]')
const shown = () => (toast.visible ? toast.message : '')
const TOO_OLD = 'Messages can only be deleted within 5 minutes of sending.'
const OFFLINE = "You're offline. Check your connection and try again."

describe('asking to delete a message from outside the menu', () => {
  // own/other × in/past the window × owner/channel admin/member
  it.each<[string, Role, 'dialog' | 'too-old' | 'nothing']>([
    ['own, in the window', 'member', 'dialog'],
    ['own, in the window', 'admin', 'dialog'],
    ['own, in the window', 'owner', 'dialog'],
    ['own, past the window', 'member', 'too-old'],
    ['own, past the window', 'admin', 'dialog'],
    ['own, past the window', 'owner', 'dialog'],
    ['other, in the window', 'member', 'nothing'],
    ['other, in the window', 'admin', 'dialog'],
    ['other, in the window', 'owner', 'dialog'],
    ['other, past the window', 'member', 'nothing'],
    ['other, past the window', 'admin', 'dialog'],
    ['other, past the window', 'owner', 'dialog'],
  ])('%s, as %s: %s', async (what, role, outcome) => {
    const s = setup(role)
    const m = message({ sender_id: what.startsWith('own') ? ME : 'u-bo', age: what.includes('past') ? 6 : 1 })
    vi.spyOn(s.chat, 'findMessage').mockReturnValue(m)
    s.host.askDelete('m1')
    await nextTick()
    expect(dialog()?.textContent ?? '').toBe(outcome === 'dialog' ? 'Delete messageDelete this message?CancelDelete' : '')
    expect(shown()).toBe(outcome === 'too-old' ? TOO_OLD : '')
  })

  it.each([
    ['an unsent message, however old, is discarded after the confirmation', message({ id: 'local-1-abcdef', age: 60 }), true, ''],
    ['a message no longer loaded is too old to delete', null, false, TOO_OLD],
  ])('%s', async (_n, m, asked, text) => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue(m)
    s.host.askDelete('local-1-abcdef')
    await nextTick()
    expect(!!dialog()).toBe(asked)
    expect(shown()).toBe(text)
  })

  it.each([
    ['deleted', async () => undefined, '', true],
    ['offline', async () => Promise.reject(new NetworkError()), OFFLINE, false],
    ['refused without a reason', async () => Promise.reject(httpFailure(500, '')), 'Delete failed', false],
    ['refused: the service says why, not its raw body', async () => Promise.reject(httpFailure(403, '{"error":"not allowed","code":"forbidden"}')), 'not allowed', false],
  ])('confirming: %s', async (_n, answer, text, announced) => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue(message())
    const del = vi.spyOn(s.chat, 'deleteMessage').mockImplementation(answer)
    s.host.askDelete('m1')
    await nextTick()
    dialog()!.querySelectorAll('button')[1].click()
    await flushPromises()
    expect(del.mock.calls).toEqual([['m1']])
    expect(dialog()).toBeNull()
    expect(shown()).toBe(text)
    expect(s.wrapper.emitted('deleted') ?? []).toEqual(announced ? [['m1']] : [])
  })

  it('a second confirm while the first is on its way deletes once', async () => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue(message())
    let answer!: () => void
    const del = vi.spyOn(s.chat, 'deleteMessage').mockImplementation(() => new Promise<void>((r) => (answer = r)))
    s.host.askDelete('m1')
    await nextTick()
    const confirm = dialog()!.querySelectorAll('button')[1]
    confirm.click()
    await nextTick()
    confirm.click()
    answer()
    await flushPromises()
    expect(del).toHaveBeenCalledTimes(1)
  })

  it('cancelling deletes nothing', async () => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue(message())
    const del = vi.spyOn(s.chat, 'deleteMessage')
    s.host.askDelete('m1')
    await nextTick()
    dialog()!.querySelectorAll('button')[0].click()
    await flushPromises()
    expect(dialog()).toBeNull()
    expect(del).not.toHaveBeenCalled()
  })
})

describe('pins and reactions asked from outside the menu', () => {
  const failures = [
    ['done', async () => undefined, ''],
    ['offline', async () => Promise.reject(new NetworkError()), OFFLINE],
    ['refused', async () => Promise.reject(httpFailure(500, '{}')), null],
  ] as const

  it.each(failures)('unpinning: %s', async (_n, answer, text) => {
    const s = setup()
    const pin = vi.spyOn(s.chat, 'setPinned').mockImplementation(answer)
    s.host.setPinned('m1', false)
    await flushPromises()
    expect(pin.mock.calls).toEqual([['m1', false]])
    expect(shown()).toBe(text ?? 'Could not pin the message.')
  })

  it.each(failures)('reacting: %s', async (_n, answer, text) => {
    const s = setup()
    const react = vi.spyOn(s.chat, 'setReaction').mockImplementation(answer)
    s.host.react('m1', '👍')
    await flushPromises()
    expect(react.mock.calls).toEqual([['m1', '👍']])
    expect(shown()).toBe(text ?? "Couldn't update reaction.")
  })
})
