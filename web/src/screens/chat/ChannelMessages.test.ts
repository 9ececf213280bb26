import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { freshStore } from '@/stores/chat/testing/chatHarness'
import ChannelMessages from './ChannelMessages.vue'

enableAutoUnmount(afterEach)

const park = vi.fn()
const restoreRemembered = vi.fn(() => true)
// The list itself is another screen's concern: only what the kept list passes to it and asks of it.
const ListStub = defineComponent({
  name: 'MessageList',
  props: ['padTop', 'padBottom', 'unreadAfterSeq', 'unreadUpToSeq', 'direct', 'callable'],
  setup(_, { expose }) {
    expose({ park, restoreRemembered, scrollToMessage: () => true, stickToBottom: () => undefined, scrollToBottomIfWasNear: () => undefined })
    return () => h('div', { 'data-testid': 'message-list' })
  },
})

const base = { channelId: 'c1', direct: false, callable: false, padTop: 60, padBottom: 80, unreadAfterSeq: 4, unreadUpToSeq: 9 }

function mountList(props: Partial<typeof base> & { hidden?: boolean } = {}) {
  freshStore()
  park.mockClear()
  restoreRemembered.mockClear()
  return mount(ChannelMessages, { props: { ...base, ...props }, global: { stubs: { MessageList: ListStub } } })
}

describe('a kept channel list', () => {
  it('is hidden from sight, pointer, keys and readers while another channel is open, and shown again as it was', async () => {
    const w = mountList()
    const el = () => w.find('[data-testid=message-list]').element as HTMLElement
    expect(el().hasAttribute('inert')).toBe(false)
    await w.setProps({ hidden: true })
    expect(el().hasAttribute('inert')).toBe(true)
    expect(el().getAttribute('aria-hidden')).toBe('true')
    expect(el().style.visibility).toBe('hidden')
    expect(el().style.position).toBe('absolute')
    await w.setProps({ hidden: false })
    expect(el().hasAttribute('inert')).toBe(false)
    expect(el().getAttribute('aria-hidden')).toBeNull()
    expect(el().style.visibility).toBe('')
  })

  it('notes its place on leaving and takes it up again on return', async () => {
    const w = mountList()
    expect(park).not.toHaveBeenCalled()
    await w.setProps({ hidden: true })
    expect(park).toHaveBeenCalledTimes(1)
    expect(restoreRemembered).not.toHaveBeenCalled()
    await w.setProps({ hidden: false })
    expect(restoreRemembered).toHaveBeenCalledTimes(1)
    expect(park).toHaveBeenCalledTimes(1)
  })

  it.each([
    { name: 'unread markers', change: { unreadAfterSeq: null, unreadUpToSeq: null } },
    { name: 'the chrome around it', change: { padTop: 120, padBottom: 40 } },
    { name: 'the kind of conversation', change: { direct: true, callable: true } },
  ])("keeps the $name it was shown with while hidden, and takes the open channel's on return", async ({ change }) => {
    const w = mountList()
    await w.setProps({ hidden: true })
    await w.setProps(change)
    const list = () => w.findComponent(ListStub).props() as Record<string, unknown>
    for (const key of Object.keys(change)) expect(list()[key]).toBe(base[key as keyof typeof base])
    await w.setProps({ hidden: false })
    for (const [key, value] of Object.entries(change)) expect(list()[key]).toBe(value)
  })
})
