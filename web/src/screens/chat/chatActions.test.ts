import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { getActivePinia } from 'pinia'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { dismiss, toast } from '@/components/shell/toast'
import { httpFailure, NetworkError } from '@/services/api'
import { useChannelsStore } from '@/stores/channels'
import { freshStore } from '@/stores/chat/testing/chatHarness'
import { chatActions } from './chatActions'

enableAutoUnmount(afterEach)
afterEach(() => {
  dismiss()
  vi.restoreAllMocks()
})

function setup() {
  const h0 = freshStore()
  let actions!: ReturnType<typeof chatActions>
  mount(defineComponent({ setup: () => ((actions = chatActions()), () => h('div')) }), {
    global: { plugins: [createAppI18n(), getActivePinia()!] },
  })
  vi.spyOn(console, 'warn').mockImplementation(() => {})
  return { chat: h0.store, channels: useChannelsStore(), actions }
}

type Ensure = (() => Promise<string>) | null

describe('materializeDraft', () => {
  it.each<[string, boolean, Ensure, boolean, string]>([
    ['no draft: go on without asking', false, null, true, ''],
    ['a draft created', true, async () => 'dm-1', true, ''],
    ['offline', true, async () => Promise.reject(new NetworkError()), false, "You're offline. Check your connection and try again."],
    ['refused', true, async () => Promise.reject(httpFailure(500, '{}')), false, 'Could not open the conversation.'],
  ])('%s', async (_n, draft, ensure, goOn, shown) => {
    const s = setup()
    if (draft) s.channels.startDirectDraft({ id: 'u-2', display_name: 'Bo', avatar_url: null, is_active: true })
    const spy = vi.spyOn(s.channels, 'ensureActiveChannel').mockImplementation(ensure ?? (async (): Promise<string> => 'x'))
    expect(await s.actions.materializeDraft()).toBe(goOn)
    expect(spy).toHaveBeenCalledTimes(draft ? 1 : 0)
    expect(toast.visible ? toast.message : '').toBe(shown)
  })
})

describe('the delete flow', () => {
  const minutesAgo = (n: number) => new Date(Date.UTC(2026, 0, 2) - n * 60_000).toISOString()

  it.each([
    ['a minute old: the dialog', 1, true, ''],
    ['six minutes old: the toast with the window in minutes', 6, false, 'Messages can only be deleted within 5 minutes of sending.'],
  ])('%s', (_n, age, dialog, shown) => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue({ id: 'm1', created_at: minutesAgo(age) } as never)
    s.actions.askDelete('m1')
    expect(s.actions.deleting.open).toBe(dialog)
    expect(toast.visible ? toast.message : '').toBe(shown)
  })

  it('a message not loaded any more is too old to delete', () => {
    const s = setup()
    s.actions.askDelete('gone')
    expect(s.actions.deleting.open).toBe(false)
    expect(toast.message).toContain('within 5 minutes')
  })

  it.each([
    ['deleted', async () => undefined, ''],
    ['offline', async () => Promise.reject(new NetworkError()), "You're offline. Check your connection and try again."],
  ])('confirming: %s', async (_n, answer, shown) => {
    const s = setup()
    vi.spyOn(s.chat, 'findMessage').mockReturnValue({ id: 'm1', created_at: minutesAgo(1) } as never)
    const del = vi.spyOn(s.chat, 'deleteMessage').mockImplementation(answer)
    s.actions.askDelete('m1')
    await s.actions.confirmDelete()
    expect(del).toHaveBeenCalledWith('m1')
    expect(s.actions.deleting).toEqual({ open: false, busy: false, messageId: '' })
    expect(toast.visible ? toast.message : '').toBe(shown)
  })
})
