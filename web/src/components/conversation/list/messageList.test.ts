import { afterEach, describe, expect, it } from 'vitest'
import { nextTick, reactive } from 'vue'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { Message } from '../messageModel'
import MessageBubble from '../bubble/MessageBubble.vue'
import MessageList from './MessageList.vue'
import { stubListLayout } from './testing/listLayout'

// A list left mounted would keep measuring rows after the test's page is gone.
enableAutoUnmount(afterEach)

const global = { plugins: [createAppI18n()] }
const msg = (seq: number, over: Partial<Message> = {}): Message => ({
  id: `m${seq}`,
  seq,
  sender_id: 'u2',
  sender_name: 'Dara',
  content: `message ${seq}`,
  created_at: new Date(Date.UTC(2026, 2, 2, 10, seq)).toISOString(),
  status: 'sent',
  ...over,
})

stubListLayout()

describe('MessageList', () => {
  it.each([
    { name: 'a failed first load', props: { error: 'errors.offline' }, texts: ["Couldn't load messages", "You're offline. Check your connection and try again.", 'Retry'] },
    { name: 'a service error shown as it is', props: { error: 'Channel is archived' }, texts: ["Couldn't load messages", 'Channel is archived'] },
    { name: 'an empty conversation', props: { settled: true }, texts: ['No messages yet', 'Be the first to say something.'] },
    { name: 'the first load', props: { settled: false, loading: true }, texts: ['Loading older messages…'] },
  ])('$name', async ({ props, texts }) => {
    const wrapper = mount(MessageList, { props: { messages: [], userId: 'me', ...props }, global })
    for (const text of texts) expect(wrapper.text()).toContain(text)
    if (props.error) {
      await wrapper.get('button').trigger('click')
      expect(wrapper.emitted('retry-load')).toHaveLength(1)
    }
  })

  it.each([
    { offlineFloor: false, startLabel: '', want: 'This is the start of the conversation' },
    { offlineFloor: false, startLabel: 'Welcome to #general', want: 'Welcome to #general' },
    { offlineFloor: true, startLabel: 'Welcome', want: "Offline — older messages aren't saved on this device" },
  ])('start row says "$want"', async ({ offlineFloor, startLabel, want }) => {
    const wrapper = mount(MessageList, { props: { messages: [msg(1), msg(2)], userId: 'me', hasMore: false, offlineFloor, startLabel }, global })
    await flushPromises()
    expect(wrapper.get('[data-testid="history-start"]').text()).toBe(want)
  })

  it.each([
    { name: 'older history failed under loaded messages', error: 'Service unavailable', loading: false, shown: true },
    { name: 'the retry is loading', error: 'Service unavailable', loading: true, shown: false },
    { name: 'no failure', error: '', loading: false, shown: false },
  ])('retry row: $name', async ({ error, loading, shown }) => {
    const wrapper = mount(MessageList, { props: { messages: [msg(1), msg(2)], userId: 'me', hasMore: true, error, loading }, global })
    await flushPromises()
    const row = wrapper.find('[data-testid="history-retry"]')
    expect(row.exists()).toBe(shown)
    if (!shown) return
    expect(row.text()).toContain("Couldn't load messages")
    await row.get('button').trigger('click')
    expect(wrapper.emitted('retry-load')).toHaveLength(1)
  })

  it('asks for a gap in view at once, and again with retry after it failed', async () => {
    const messages = [msg(1), msg(2), msg(9)]
    const wrapper = mount(MessageList, { props: { messages, userId: 'me', hasMore: true, gap: { afterSeq: 2, beforeSeq: 9 }, gapError: 'errors.offline' }, global })
    await flushPromises()
    expect(wrapper.emitted('load-gap')).toEqual([[false]])
    const gap = wrapper.get('[data-testid="history-gap"]')
    expect(gap.text()).toContain("Couldn't load these messages")
    await gap.get('button').trigger('click')
    expect(wrapper.emitted('load-gap')).toEqual([[false], [true]])
  })

  it('draws a system message as a line and forwards the bubble\'s events', async () => {
    const messages = [msg(1, { kind: 'member_left', event_user_name: 'Bo', content: '' }), msg(2, { reply_count: 2 })]
    const wrapper = mount(MessageList, { props: { messages, userId: 'me', hasMore: true }, global })
    await flushPromises()
    await nextTick()
    expect(wrapper.get('[data-testid="system-row"]').text()).toContain('Bo')
    await wrapper.get('[data-testid="thread-replies"]').trigger('click')
    expect(wrapper.emitted('open-thread')).toEqual([['m2']])
  })

  it('names the row whose translation resized, and a new message leaves the rows in view unrendered', async () => {
    const state = reactive({ messages: [msg(1), msg(2), msg(3)] })
    let bubbleRenders = 0
    const counting = { ...global, mixins: [{ beforeUpdate(this: { $options: { name?: string; __name?: string } }) { if (this.$options.__name === 'MessageBubble') bubbleRenders++ } }] }
    const wrapper = mount(MessageList, { props: { messages: state.messages, userId: 'me', hasMore: true }, global: counting })
    await flushPromises()
    const bubbles = wrapper.findAllComponents(MessageBubble)
    expect(bubbles.map((b) => b.props('msg').id)).toEqual(['m1', 'm2', 'm3'])
    bubbles[1].vm.$emit('translation-resized')
    bubbles[0].vm.$emit('translation-resized')
    expect(wrapper.emitted('translation-resized')).toEqual([['m2'], ['m1']])
    bubbleRenders = 0
    state.messages.push(msg(4))
    await flushPromises()
    expect(wrapper.findAllComponents(MessageBubble).map((b) => b.props('msg').id)).toEqual(['m1', 'm2', 'm3', 'm4'])
    expect(bubbleRenders).toBe(0)
  })
})
