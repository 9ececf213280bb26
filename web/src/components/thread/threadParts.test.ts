import { afterEach, describe, expect, it } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { Message } from '@/components/conversation/messageModel'
import { provideConversation } from '@/components/conversation/conversationContext'
import { defineComponent, h } from 'vue'
import ConnectionBar from './ConnectionBar.vue'
import ThreadRootCard from './ThreadRootCard.vue'

enableAutoUnmount(afterEach)
const global = { plugins: [createAppI18n()] }

describe('connection pill', () => {
  it.each([
    { status: 'connecting', text: 'Connecting…', colour: 'var(--color-warning)', pulses: true },
    { status: 'offline', text: 'Offline', colour: 'var(--color-danger)', pulses: true },
    { status: 'online', text: 'Connected', colour: 'var(--color-success)', pulses: false },
  ] as const)('$status', ({ status, text, colour, pulses }) => {
    const wrapper = mount(ConnectionBar, { props: { status }, global })
    const pill = wrapper.get('[data-testid="connection-bar"]')
    expect(pill.text()).toBe(text)
    expect(pill.attributes('aria-live')).toBe('polite')
    expect(pill.attributes('style')).toContain(colour)
    expect(wrapper.find('.pulsing').exists()).toBe(pulses)
  })
})

const root = (over: Partial<Message> = {}): Message => ({
  id: 'r-1',
  channel_id: 'c-1',
  seq: 1,
  sender_id: 'u-bo',
  sender_name: 'Bopha Lim',
  content: '',
  created_at: '2026-01-01T09:05:00Z',
  ...over,
})

function card(msg: Message) {
  const Host = defineComponent({
    setup() {
      provideConversation({ userId: () => 'u-me' })
      return () => h(ThreadRootCard, { msg, selfId: 'u-me' })
    },
  })
  return mount(Host, { global })
}

describe('thread root card', () => {
  it.each([
    { name: 'an image shows in the viewer', file: { file_url: 'https://f.test/a.png', file_mime_type: 'image/png', file_name: 'a.png' }, event: 'show-image', payload: 'https://f.test/a.png' },
    { name: 'a video plays with its poster', file: { file_url: 'https://f.test/v.mp4', file_mime_type: 'video/mp4', file_thumbnail_url: 'https://f.test/v.jpg' }, event: 'show-video', payload: { url: 'https://f.test/v.mp4', poster: 'https://f.test/v.jpg' } },
    { name: 'a PDF opens for preview', file: { file_url: 'https://f.test/p.pdf', file_mime_type: 'application/pdf', file_name: 'p.pdf', file_size: 10 }, event: 'open-file', payload: { url: 'https://f.test/p.pdf', name: 'p.pdf', mimeType: 'application/pdf', thumbnailUrl: null, size: 10 } },
    { name: 'an archive is saved', file: { file_url: 'https://f.test/z.zip', file_mime_type: 'application/zip', file_name: 'z.zip', file_size: 5 }, event: 'save-file', payload: { url: 'https://f.test/z.zip', name: 'z.zip', mimeType: 'application/zip', thumbnailUrl: null, size: 5 } },
  ])('$name', async ({ file, event, payload }) => {
    const wrapper = card(root(file))
    await wrapper.get('[data-testid="thread-root-file"]').trigger('click')
    const inner = wrapper.findComponent(ThreadRootCard)
    expect(inner.emitted(event)).toEqual([[payload]])
  })

  it.each([
    { name: 'two words', sender_name: 'Bopha Lim', initials: 'BL', shown: 'Bopha Lim' },
    { name: 'no name', sender_name: undefined, initials: '?', shown: 'Unknown' },
  ])('header with $name', ({ sender_name, initials, shown }) => {
    const wrapper = card(root({ sender_name, content: 'hello' }))
    const header = wrapper.get('[data-testid="thread-root-card"] > div')
    expect(header.text()).toContain(initials)
    expect(header.text()).toContain(shown)
  })

  it.each([
    { name: 'the sender opens their profile', over: {}, testid: 'thread-root-sender', emitted: [['u-bo']] },
    { name: 'a mention chip in the text opens that member', over: { content: 'ask @Dara', mentions: [{ kind: 'user', user_id: 'u-da', is_active: true, start_offset: 4, length: 5 }] }, testid: 'mention-chip', emitted: [['u-da']] },
    { name: 'a message without a sender opens nobody', over: { sender_id: undefined }, testid: 'thread-root-sender', emitted: undefined },
  ])('$name', async ({ over, testid, emitted }) => {
    const wrapper = card(root({ content: 'hello', ...over }))
    await wrapper.get(`[data-testid="${testid}"]`).trigger('click')
    expect(wrapper.findComponent(ThreadRootCard).emitted('open-member')).toEqual(emitted)
  })
})

describe('thread root voice note', () => {
  const voice = { voice_url: 'https://f.test/n.m4a', voice_duration: 7, voice_waveform: [0.2, 0.9, 0.4] }
  it.each([
    { name: 'someone else’s note not yet heard', over: { sender_id: 'u-bo', played: false }, unplayed: true },
    { name: 'someone else’s note already heard', over: { sender_id: 'u-bo', played: true }, unplayed: false },
    { name: 'my note nobody has played', over: { sender_id: 'u-me', played_by_others: false }, unplayed: true },
    { name: 'my note others have played', over: { sender_id: 'u-me', played_by_others: true }, unplayed: false },
  ])('$name', ({ over, unplayed }) => {
    const wrapper = card(root({ ...voice, ...over }))
    const player = wrapper.getComponent({ name: 'VoicePlayer' })
    expect(player.props()).toMatchObject({ messageId: 'r-1', src: voice.voice_url, duration: 7, waveform: voice.voice_waveform, unplayed })
    // A voice note is not also offered as a file row.
    expect(wrapper.find('[data-testid="thread-root-file"]').exists()).toBe(false)
  })

  it('a message without a voice note has no player', () => {
    expect(card(root({ content: 'hi' })).findComponent({ name: 'VoicePlayer' }).exists()).toBe(false)
  })
})
