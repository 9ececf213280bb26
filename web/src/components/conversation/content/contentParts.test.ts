import { afterEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { Mention, Reaction } from '../messageModel'
import { provideConversation } from '../conversationContext'
import { mentionLabel } from '../mentionLabel'
import CodeBlock from './CodeBlock.vue'
import LinkPreviewCard from './LinkPreviewCard.vue'
import MentionChip from './MentionChip.vue'
import MessageReactionBar from './MessageReactionBar.vue'

enableAutoUnmount(afterEach)

const copyText = vi.hoisted(() => vi.fn<(text: string) => Promise<boolean>>())
vi.mock('@/utils/text/clipboardAccess', () => ({ copyText }))
const openExternal = vi.hoisted(() => vi.fn())
vi.mock('@/services/platform/inAppBrowser', async (original) => ({
  ...(await original<typeof import('@/services/platform/inAppBrowser')>()),
  openExternal,
}))

const global = { plugins: [createAppI18n()] }

afterEach(() => {
  vi.useRealTimers()
  vi.clearAllMocks()
})

describe('MentionChip', () => {
  const user = (over: Partial<Mention> = {}): Mention => ({ kind: 'user', user_id: 'u2', is_active: true, start_offset: 0, length: 4, ...over })
  const card = (over: Partial<Mention> = {}): Mention => ({ kind: 'card', card_id: 'c1', card_title: 'Fix login', is_active: true, start_offset: 0, length: 4, ...over })
  it.each([
    { name: 'active member', mention: user(), gone: false, emits: 'open-member', title: null },
    { name: 'removed member', mention: user({ is_active: false }), gone: true, emits: null, title: 'Deleted account' },
    { name: 'everyone', mention: { kind: 'everyone', start_offset: 0, length: 9 } as Mention, gone: false, emits: null, title: null },
    { name: 'card', mention: card(), gone: false, emits: 'open-card', title: null },
    { name: 'deleted card', mention: card({ is_active: false }), gone: true, emits: null, title: 'Deleted card' },
    { name: 'card without id', mention: card({ card_id: null }), gone: true, emits: null, title: 'Deleted card' },
  ])('$name', async ({ mention, gone, emits, title }) => {
    const wrapper = mount(MentionChip, { props: { mention, label: 'x' }, global })
    const chip = wrapper.get('[data-testid="mention-chip"]')
    expect(chip.attributes('data-gone') === 'true').toBe(gone)
    expect(chip.attributes('title') ?? null).toBe(title)
    await chip.trigger('click')
    const events = ['open-member', 'open-card'].filter((e) => wrapper.emitted(e))
    expect(events).toEqual(emits ? [emits] : [])
  })

  it.each([
    { mention: card(), text: '#Fix', want: 'Fix login' },
    { mention: card({ card_title: null }), text: '#Fix', want: 'Fix' },
    { mention: user({ display_name: 'Dara' }), text: '@dara', want: '@Dara' },
    { mention: user(), text: '@dara', want: '@dara' },
  ])('label of $text → $want', ({ mention, text, want }) => {
    expect(mentionLabel(mention, text)).toBe(want)
  })
})

describe('MessageReactionBar', () => {
  const reactions: Reaction[] = [
    { emoji: '🎉', count: 1, reacted: false, users: [] },
    {
      emoji: '👍',
      count: 5,
      reacted: true,
      users: [
        { id: 'a', name: 'Ana Lee' },
        { id: 'b', name: 'Bo' },
        { id: 'c', name: 'Chan' },
      ],
    },
  ]

  it('orders chips by count, shows faces with "+N" or the bare count, and names them', () => {
    const wrapper = mount(MessageReactionBar, { props: { reactions }, global })
    const chips = wrapper.findAll('[data-testid="reaction-chip"]')
    expect(chips.map((c) => c.text().slice(0, 2))).toEqual(['👍', '🎉'])
    expect(chips[0].findAll('.reaction-face').map((f) => f.text())).toEqual(['A', 'B', 'C'])
    expect(chips[0].get('[data-testid="reaction-more"]').text()).toBe('+2')
    expect(chips[0].attributes('aria-label')).toBe('Remove thumbs up reaction')
    expect(chips[0].attributes('aria-pressed')).toBe('true')
    expect(chips[1].get('[data-testid="reaction-count"]').text()).toBe('1')
    expect(chips[1].attributes('aria-label')).toBe('React with celebration')
  })

  it('draws nothing without reactions', () => {
    expect(mount(MessageReactionBar, { props: { reactions: [] }, global }).find('[data-testid="reaction-bar"]').exists()).toBe(false)
  })

  it('a right-click shows who reacted instead of toggling', async () => {
    const wrapper = mount(MessageReactionBar, { props: { reactions }, global })
    await wrapper.get('[data-testid="reaction-chip"]').trigger('contextmenu', { clientX: 40, clientY: 50, detail: 1 })
    expect(wrapper.emitted('react')).toBeUndefined()
    expect(wrapper.emitted('show-users')).toEqual([[{ x: 40, y: 50 }]])
  })

  it('a touch held 500 ms shows the users and swallows the click after it; a mouse press does not', async () => {
    vi.useFakeTimers()
    const wrapper = mount(MessageReactionBar, { props: { reactions }, global })
    const chip = wrapper.get('[data-testid="reaction-chip"]')
    await chip.trigger('pointerdown', { pointerType: 'touch', clientX: 5, clientY: 6 })
    vi.advanceTimersByTime(499)
    expect(wrapper.emitted('show-users')).toBeUndefined()
    vi.advanceTimersByTime(1)
    expect(wrapper.emitted('show-users')).toEqual([[{ x: 5, y: 6 }]])
    await chip.trigger('click')
    expect(wrapper.emitted('react')).toBeUndefined()
    await chip.trigger('pointerdown', { pointerType: 'mouse' })
    vi.advanceTimersByTime(600)
    await chip.trigger('click')
    expect(wrapper.emitted('show-users')).toHaveLength(1)
    expect(wrapper.emitted('react')).toEqual([['👍']])
  })
})

describe('CodeBlock', () => {
  const notify = vi.fn()
  const Host = (props: { code: string; lang?: string }) =>
    defineComponent({
      setup() {
        provideConversation({ notify })
        return () => h(CodeBlock, props)
      },
    })

  it.each([
    { lang: 'yml', label: 'YAML' },
    { lang: undefined, label: 'Text' },
    { lang: 'frobnicate', label: 'frobnicate' },
  ])('tagged $lang is labelled $label', ({ lang, label }) => {
    const wrapper = mount(Host({ code: 'a: 1', lang }), { global })
    expect(wrapper.get('[data-testid="code-block-label"]').text()).toBe(label)
  })

  it.each([
    { copied: true, toasts: [['Copied to clipboard']] },
    { copied: false, toasts: [] },
  ])('copying the raw code (copied: $copied) toasts only on success', async ({ copied, toasts }) => {
    copyText.mockResolvedValue(copied)
    notify.mockClear()
    const wrapper = mount(Host({ code: 'const a = "<b>"', lang: 'js' }), { global })
    await wrapper.get('[data-testid="code-copy"]').trigger('click')
    await Promise.resolve()
    expect(copyText).toHaveBeenCalledWith('const a = "<b>"')
    expect(notify.mock.calls).toEqual(toasts)
  })
})

describe('LinkPreviewCard', () => {
  it.each([
    { name: 'no preview yet', preview: null, status: 'loading', text: '' },
    { name: 'ready without text', preview: { status: 'ready' as const }, status: 'ready', text: 'Unable to load preview' },
    { name: 'failed', preview: { status: 'failed' as const }, status: 'failed', text: 'Unable to load preview' },
    { name: 'ready with a title', preview: { status: 'ready' as const, title: 'Docs', site_name: 'Site' }, status: 'ready', text: 'Docs' },
  ])('$name', ({ preview, status, text }) => {
    const wrapper = mount(LinkPreviewCard, { props: { url: 'docs.example.com/a', preview }, global })
    expect(wrapper.get('[data-testid="link-preview"]').attributes('data-status')).toBe(status)
    expect(wrapper.text()).toContain(text)
  })

  it('loads pictures only from our own hosts', () => {
    const preview = { status: 'ready' as const, title: 'T', image: 'https://tracker.example/p.png', favicon: 'http://localhost:8080/f.ico' }
    const wrapper = mount(LinkPreviewCard, { props: { url: 'x.example', preview }, global })
    expect(wrapper.findAll('img').map((i) => i.attributes('src'))).toEqual(['http://localhost:8080/f.ico'])
  })

  it('opens the normalised address through the opener, with no navigation of the page', async () => {
    const wrapper = mount(LinkPreviewCard, { props: { url: 'docs.example.com/a', preview: { status: 'failed' } }, global })
    const link = wrapper.get('a')
    expect(link.attributes('href')).toBe('https://docs.example.com/a')
    const click = new MouseEvent('click', { bubbles: true, cancelable: true })
    link.element.dispatchEvent(click)
    expect(click.defaultPrevented).toBe(true)
    expect(openExternal).toHaveBeenCalledWith('https://docs.example.com/a')
  })
})
