import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { setAlignment } from '@/services/storage/userPrefs'
import type { Message } from '../messageModel'
import MessageBubble from './MessageBubble.vue'
import MessageAlbum from './MessageAlbum.vue'
import MessageText from '../content/MessageText.vue'

enableAutoUnmount(afterEach)

const openExternal = vi.hoisted(() => vi.fn())
vi.mock('@/services/platform/inAppBrowser', async (original) => ({
  ...(await original<typeof import('@/services/platform/inAppBrowser')>()),
  openExternal,
}))

const global = { plugins: [createAppI18n()] }
const IMG = 'http://localhost:8080/files/photo.jpg'
const base: Message = { id: 'm1', sender_id: 'u2', sender_name: 'Dara', content: 'hello', created_at: '2026-03-02T10:00:00Z', status: 'sent' }
const image: Message = { ...base, content: '', file_url: IMG, file_mime_type: 'image/jpeg', file_width: 800, file_height: 600 }

afterEach(async () => {
  await setAlignment(null)
  vi.clearAllMocks()
})

describe('MessageBubble layout', () => {
  it.each([
    { name: 'other, start of a group', msg: base, isMe: false, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: false, quote: false, inlineMeta: true, left: '58px' } },
    { name: 'own in bubbles', msg: base, isMe: true, align: 'bubbles', want: { side: 'end', sender: false, radius: '18px 4px 18px 18px', mediaOnly: false, quote: false, inlineMeta: true, left: '16px' } },
    { name: 'own in left alignment', msg: base, isMe: true, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: false, quote: false, inlineMeta: true, left: '58px' } },
    { name: 'continued', msg: base, isMe: false, align: 'left', continued: true, want: { side: 'start', sender: false, radius: '18px', mediaOnly: false, quote: false, inlineMeta: true, left: '58px' } },
    { name: 'image alone', msg: image, isMe: false, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: true, quote: false, inlineMeta: false, left: '58px' } },
    { name: 'image with caption', msg: { ...image, content: 'look' }, isMe: false, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: true, quote: false, inlineMeta: true, left: '58px' } },
    { name: 'image quoting', msg: { ...image, reply_to_id: 'q', reply_to: { id: 'q', sender_name: 'Bo', content: 'hi' } }, isMe: false, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: false, quote: true, inlineMeta: false, left: '58px' } },
    { name: 'quote of the thread root hidden', msg: { ...base, reply_to_id: 'root', reply_to: { id: 'root', content: 'r' } }, isMe: false, align: 'left', hideReplyToId: 'root', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: false, quote: false, inlineMeta: true, left: '58px' } },
    { name: 'text with reactions', msg: { ...base, reactions: [{ emoji: '👍', count: 1, reacted: false, users: [] }] }, isMe: false, align: 'left', want: { side: 'start', sender: true, radius: '4px 18px 18px', mediaOnly: false, quote: false, inlineMeta: false, left: '58px' } },
  ])('$name', async ({ msg, isMe, align, continued, hideReplyToId, want }) => {
    await setAlignment(align as 'left' | 'bubbles')
    const wrapper = mount(MessageBubble, { props: { msg, isMe, continued: !!continued, hideReplyToId }, global })
    const row = wrapper.get('[data-testid="message-row"]')
    const bubble = wrapper.get('[data-testid="message-bubble"]')
    const style = (bubble.element as HTMLElement).style
    expect({
      side: row.attributes('data-side'),
      sender: wrapper.find('[data-testid="sender-name"]').exists(),
      radius: style.borderRadius,
      mediaOnly: bubble.attributes('data-media-only') === 'true',
      quote: wrapper.find('[data-testid="message-quote"]').exists(),
      inlineMeta: !wrapper.find('[data-testid="message-foot"]').exists(),
      left: (row.element as HTMLElement).style.paddingLeft,
    }).toEqual(want)
    expect(style.padding).toBe(want.mediaOnly ? '3px' : '8px 13px')
    expect((row.element as HTMLElement).style.paddingTop).toBe(continued ? '1px' : '12px')
  })

  it.each([
    { name: 'voice note that never uploaded', msg: { ...base, content: '', status: 'failed' as const, voice_duration: 3 }, label: 'Retry upload' },
    { name: 'failed text', msg: { ...base, status: 'failed' as const }, label: 'Retry' },
  ])('$name offers "$label"', async ({ msg, label }) => {
    const wrapper = mount(MessageBubble, { props: { msg, isMe: true }, global })
    const retry = wrapper.get('[data-testid="retry"]')
    expect(retry.text()).toBe(label)
    await retry.trigger('click')
    expect(wrapper.emitted('retry')).toEqual([['m1']])
  })

  it.each([
    { over: { status: 'pending' as const }, state: 'pending', label: 'Sending' },
    { over: { status: 'pending' as const, read_by: ['u3'] }, state: 'read', label: 'Read' },
    { over: { status: 'failed' as const, read_by: ['u3'] }, state: 'failed', label: 'Failed' },
    { over: {}, state: 'sent', label: 'Sent' },
  ])('own delivery state $state', async ({ over, state, label }) => {
    const wrapper = mount(MessageBubble, { props: { msg: { ...base, ...over }, isMe: true }, global })
    const status = wrapper.get('[data-testid="message-status"]')
    expect([status.attributes('data-state'), status.attributes('aria-label')]).toEqual([state, label])
    await status.trigger('click')
    expect(wrapper.emitted('show-readers')).toEqual(state === 'read' ? [['m1']] : undefined)
  })

  it('shows the replies button with the plural and opens the thread', async () => {
    const wrapper = mount(MessageBubble, { props: { msg: { ...base, reply_count: 3 }, isMe: false }, global })
    const button = wrapper.get('[data-testid="thread-replies"]')
    expect(button.text()).toBe('3 Replies')
    await button.trigger('click')
    expect(wrapper.emitted('open-thread')).toEqual([['m1']])
    expect(wrapper.emitted('show-menu')).toBeUndefined()
  })

  it('a right-click asks for the menu with the point and no default menu', async () => {
    const wrapper = mount(MessageBubble, { props: { msg: base, isMe: false }, global })
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 10, clientY: 20, detail: 1 })
    wrapper.get('[data-testid="message-text"]').element.dispatchEvent(event)
    expect(event.defaultPrevented).toBe(true)
    const [[request]] = wrapper.emitted('show-menu') as [[{ id: string; point: unknown; anchor: HTMLElement }]]
    expect(request.id).toBe('m1')
    expect(request.point).toEqual({ x: 10, y: 20 })
    expect(request.anchor).toBe(wrapper.get('[data-testid="message-bubble"]').element)
  })
})

describe('long press on media', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it.each([
    { move: 10, menu: true },
    { move: 11, menu: false },
  ])('moving $move px keeps the menu: $menu; a fired press swallows the tap', async ({ move, menu }) => {
    const wrapper = mount(MessageBubble, { props: { msg: image, isMe: false }, global })
    const target = wrapper.get('[data-testid="message-image"]')
    await target.trigger('pointerdown', { pointerType: 'touch', clientX: 100, clientY: 100 })
    await target.trigger('pointermove', { pointerType: 'touch', clientX: 100, clientY: 100 + move })
    vi.advanceTimersByTime(500)
    expect(!!wrapper.emitted('show-menu')).toBe(menu)
    await target.trigger('click')
    expect(!!wrapper.emitted('show-image')).toBe(!menu)
  })
})

describe('MessageAlbum', () => {
  const photo = (i: number, mime = 'image/jpeg') => ({
    id: `a${i}`, position: i, url: `http://localhost:8080/files/${i}.jpg`, thumbnail_url: `http://localhost:8080/files/${i}.thumb.jpg`,
    name: `${i}.jpg`, size: 10, mime_type: mime, width: 100, height: 100,
  })
  it.each([
    { name: 'six photos', items: [0, 1, 2, 3, 4, 5].map((i) => photo(i)), tiles: 4, more: ' +2', rowSpanFirst: false, docs: 0 },
    { name: 'three photos', items: [0, 1, 2].map((i) => photo(i)), tiles: 3, more: null, rowSpanFirst: true, docs: 0 },
    { name: 'photos and documents', items: [photo(0), photo(1), photo(2, 'application/pdf')], tiles: 2, more: null, rowSpanFirst: false, docs: 1 },
  ])('$name', ({ items, tiles, more, rowSpanFirst, docs }) => {
    const wrapper = mount(MessageAlbum, { props: { attachments: items, itemProgress: [100, 40] }, global })
    const found = wrapper.findAll('[data-testid="album-tile"]')
    expect(found).toHaveLength(tiles)
    expect(wrapper.find('[data-testid="album-more"]').exists() ? wrapper.get('[data-testid="album-more"]').text() : null).toBe(more?.trim() ?? null)
    expect(found[0].classes()).toContain(rowSpanFirst ? 'row-span-2' : 'album-tile')
    expect(found[0].classes().includes('row-span-2')).toBe(rowSpanFirst)
    expect(wrapper.findAll('[data-testid="album-document"]')).toHaveLength(docs)
    // the second item is still uploading
    expect(found[1].find('[data-testid="album-upload-veil"]').exists()).toBe(true)
    expect(found[0].find('[data-testid="album-upload-veil"]').exists()).toBe(false)
  })
})

describe('pictures scrolled away', () => {
  const video: Message = { ...base, content: '', file_url: 'http://localhost:8080/files/clip.mp4', file_mime_type: 'video/mp4', file_thumbnail_url: 'http://localhost:8080/files/clip.jpg' }
  const album: Message = {
    ...base,
    content: '',
    attachments: [0, 1].map((i) => ({ id: `a${i}`, position: i, url: `http://localhost:8080/files/${i}.jpg`, thumbnail_url: null, name: `${i}.jpg`, size: 10, mime_type: 'image/jpeg', width: 100, height: 100 })),
  }
  it.each([
    { name: 'an image', msg: image, pictures: 1 },
    { name: 'a video poster', msg: video, pictures: 1 },
    { name: 'an album', msg: album, pictures: 2 },
  ])('$name lets go of its source when its row leaves', ({ msg, pictures }) => {
    const wrapper = mount(MessageBubble, { props: { msg, isMe: false }, global })
    const imgs = wrapper.findAll('[data-testid="message-image"] img, [data-testid="message-video"] img, [data-testid="album-tile"] img').map((w) => w.element as HTMLImageElement)
    expect(imgs).toHaveLength(pictures)
    expect(imgs.every((i) => i.getAttribute('src')?.startsWith('http://localhost:8080/files/'))).toBe(true)
    wrapper.unmount()
    expect(imgs.map((i) => i.getAttribute('src'))).toEqual(imgs.map(() => null))
  })
})

describe('message text stays text', () => {
  const hostile = [
    '<img src=x onerror="window.__pwned=1">',
    'javascript:alert(1) and [click](javascript:alert(2))',
    '```md\n[bad](javascript:alert(3)) [ok](https://ok.example) <script>window.__pwned=2</script>\n```',
  ].join('\n')

  it('renders markup as text and links only to normalised web addresses', async () => {
    const wrapper = mount(MessageText, { props: { msg: { ...base, content: hostile }, selfId: 'me', blocky: true }, global })
    const el = wrapper.element as HTMLElement
    expect(el.querySelectorAll('img, script')).toHaveLength(0)
    expect(el.textContent).toContain('<img src=x onerror="window.__pwned=1">')
    const hrefs = [...el.querySelectorAll('a')].map((a) => a.getAttribute('href'))
    expect(hrefs).toEqual(['https://ok.example/'])
    const aux = new MouseEvent('auxclick', { bubbles: true, cancelable: true, button: 1 })
    el.querySelector('a')!.dispatchEvent(aux)
    expect(aux.defaultPrevented).toBe(true)
    expect(openExternal).toHaveBeenCalledWith('https://ok.example/')
  })

  it('marks a mention of the reader and links a bare address', () => {
    const msg: Message = {
      ...base,
      content: '@Me see www.example.com',
      mentions: [{ kind: 'user', user_id: 'me', is_active: true, display_name: 'Me', start_offset: 0, length: 3 }],
    }
    const wrapper = mount(MessageText, { props: { msg, selfId: 'me', blocky: false }, global })
    expect(wrapper.get('[data-testid="mention-chip"]').classes()).toContain('bg-primary/30')
    expect(wrapper.get('[data-testid="message-link"]').attributes('href')).toBe('https://www.example.com/')
  })
})
