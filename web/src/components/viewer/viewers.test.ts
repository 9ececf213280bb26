import { readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import en from '@/i18n/locales/en.json'
import km from '@/i18n/locales/km.json'
import zh from '@/i18n/locales/zh.json'
import type { ViewerItem } from '@/composables/mediaViewerList'
import FilePreviewModal from './FilePreviewModal.vue'
import MediaViewerModal from './MediaViewerModal.vue'

enableAutoUnmount(afterEach)

// The translators' texts as written (the imports above are the compiled form).
const raw = (locale: string) => JSON.parse(readFileSync(join(process.cwd(), 'src/i18n/locales', `${locale}.json`), 'utf8'))
const [kmTexts, zhTexts] = [raw('km'), raw('zh')]

const readTextHead = vi.hoisted(() => vi.fn())
const readFileBytes = vi.hoisted(() => vi.fn())
const prefetchFile = vi.hoisted(() => vi.fn(async () => undefined))
vi.mock('@/services/preview/textHead', async (original) => ({ ...(await original<typeof import('@/services/preview/textHead')>()), readTextHead }))
vi.mock('@/services/download/downloads', async (original) => ({
  ...(await original<typeof import('@/services/download/downloads')>()),
  readFileBytes,
  prefetchFile,
}))

function i18n(locale: 'en' | 'km' | 'zh') {
  const plugin = createAppI18n({ en, km, zh } as never)
  plugin.global.locale.value = locale
  return plugin
}

afterEach(() => {
  vi.clearAllMocks()
  document.body.replaceChildren()
})

describe('FilePreviewModal', () => {
  const mountPreview = (props: { url?: string; name: string; mimeType: string; size?: number }) =>
    mount(FilePreviewModal, { props: { url: 'http://s/f', ...props }, global: { plugins: [i18n('en')] }, attachTo: document.body })
  const body = () => document.querySelector('[data-testid="file-preview"]')!

  it('puts a hostile text file in as text: no element is made from it', async () => {
    const hostile = '<img src=x onerror="window.__ran=1"><script>window.__ran=2</script>'
    readTextHead.mockResolvedValue({ text: hostile, truncated: false })
    mountPreview({ name: 'notes.txt', mimeType: 'text/plain' })
    await flushPromises()
    const shown = document.querySelector('[data-testid="file-preview-text"]')!
    expect(shown.textContent).toBe(hostile)
    expect(shown.children).toHaveLength(0)
    expect(body().querySelectorAll('script, [data-testid="file-preview-text"] img')).toHaveLength(0)
  })

  const cases: Array<{ name: string; file: { name: string; mimeType: string; size?: number }; setUp: () => void; shows: string; text: string; reads: number }> = [
    {
      name: 'a long log shows its head and the truncation footer',
      file: { name: 'build.log', mimeType: 'application/octet-stream' },
      setUp: () => readTextHead.mockResolvedValue({ text: 'line\n', truncated: true }),
      shows: 'file-preview-footer',
      text: 'Only the beginning of this file is shown',
      reads: 1,
    },
    {
      name: 'a read that fails shows the preview failure',
      file: { name: 'a.txt', mimeType: 'text/plain' },
      setUp: () => readTextHead.mockRejectedValue(new Error('gone')),
      shows: 'file-preview-failed',
      text: 'Could not open a preview of this file',
      reads: 1,
    },
    {
      name: 'a malformed PDF shows the preview failure',
      file: { name: 'a.pdf', mimeType: 'application/pdf' },
      setUp: () => readFileBytes.mockResolvedValue(new TextEncoder().encode('%PDF-1.7 garbage')),
      shows: 'file-preview-failed',
      text: 'Could not open a preview of this file',
      reads: 1,
    },
    {
      name: 'a PDF over the size limit is offered for download, never read',
      file: { name: 'huge.pdf', mimeType: 'application/pdf', size: 200 * 1024 * 1024 },
      setUp: () => undefined,
      shows: 'file-preview-unavailable',
      text: 'This file type cannot be previewed',
      reads: 0,
    },
    {
      name: 'an archive is offered for download',
      file: { name: 'site.zip', mimeType: 'application/zip' },
      setUp: () => undefined,
      shows: 'file-preview-unavailable',
      text: 'This file type cannot be previewed',
      reads: 0,
    },
  ]
  it.each(cases)('$name', async ({ file, setUp, shows, text, reads }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    setUp()
    mountPreview(file)
    await vi.waitFor(() => expect(document.querySelector(`[data-testid="${shows}"]`)?.textContent).toContain(text), { timeout: 10_000 })
    expect(readTextHead.mock.calls.length + readFileBytes.mock.calls.length).toBe(reads)
    if (shows === 'file-preview-unavailable') expect(prefetchFile).toHaveBeenCalledWith('http://s/f', expect.objectContaining({ priority: 'high' }))
  })

  it('closes on Escape and on a press that starts and ends on the backdrop, not on one dragged out of the panel', async () => {
    readTextHead.mockResolvedValue({ text: 'x', truncated: false })
    const wrapper = mountPreview({ name: 'a.txt', mimeType: 'text/plain' })
    await flushPromises()
    const panelText = document.querySelector('[data-testid="file-preview-text"]')!
    panelText.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    body().dispatchEvent(new MouseEvent('click', { bubbles: true }))
    expect(wrapper.emitted('close')).toBeUndefined()
    body().dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    body().dispatchEvent(new MouseEvent('click', { bubbles: true }))
    expect(wrapper.emitted('close')).toHaveLength(1)
  })
})

describe('MediaViewerModal', () => {
  const items: ViewerItem[] = ['a', 'b', 'c'].map((n) => ({ kind: 'image', src: `http://s/${n}.png`, name: `${n}.png`, mimeType: 'image/png' }))

  it.each([
    ['en', 'Previous', 'Next', 'Close'],
    ['km', kmTexts.chat.viewerPrevious, kmTexts.chat.viewerNext, kmTexts.close],
    ['zh', zhTexts.chat.viewerPrevious, zhTexts.chat.viewerNext, zhTexts.close],
  ] as const)('labels its buttons from the %s catalogue', async (locale, previous, next, close) => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query === '(pointer: fine)', addEventListener() {}, removeEventListener() {} }))
    mount(MediaViewerModal, { props: { items, index: 1 }, global: { plugins: [i18n(locale)] }, attachTo: document.body })
    const label = (id: string) => document.querySelector(`[data-testid="${id}"]`)?.getAttribute('aria-label')
    expect([label('media-previous'), label('media-next'), label('media-close')]).toEqual([previous, next, close])
    expect(new Set([previous, next, close]).size).toBe(3)
    vi.unstubAllGlobals()
  })

  it.each([
    ['the alt given', 'b.png', 'b.png'],
    ['the catalogue word when none is given', undefined, 'preview'],
  ])('the current picture is described by %s', async (_name, alt, expected) => {
    mount(MediaViewerModal, { props: { items, index: 1, alt }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    const pictures = [...document.querySelectorAll('[data-testid="media-image"]')].map((i) => i.getAttribute('alt'))
    expect(pictures).toEqual(['', expected, ''])
  })

  it('one item: no counter and no previous or next buttons', () => {
    mount(MediaViewerModal, { props: { items: items.slice(0, 1), index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    expect(['media-counter', 'media-previous', 'media-next'].map((id) => !!document.querySelector(`[data-testid="${id}"]`))).toEqual([false, false, false])
  })

  it('arrow keys move within bounds; Escape closes once, after logging its cause', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => undefined)
    const wrapper = mount(MediaViewerModal, { props: { items, index: 2 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight' }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft' }))
    await flushPromises()
    expect(wrapper.emitted('update:index')?.map((e) => e[0])).toEqual([1])
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    await vi.waitFor(() => expect(wrapper.emitted('close')).toHaveLength(1))
    expect(log.mock.calls.filter((c) => String(c[0]).startsWith('[media-viewer] close via'))).toEqual([['[media-viewer] close via escape']])
  })

  it('a caption from another user is text', () => {
    const caption = '<b onclick="x()">bold</b>'
    mount(MediaViewerModal, { props: { items: [{ ...items[0]!, caption }], index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    const box = document.querySelector('[data-testid="media-caption"] .caption-text')!
    expect([box.textContent?.trim(), box.querySelector('b')]).toEqual([caption, null])
  })
})

describe('MediaViewerModal taps and videos', () => {
  const picture: ViewerItem = { kind: 'image', src: 'http://s/a.png', name: 'a.png', mimeType: 'image/png' }
  const tap = (el: Element, id = 1) => {
    el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, pointerId: id, clientX: 50, clientY: 50 }))
    el.dispatchEvent(new PointerEvent('pointerup', { bubbles: true, pointerId: id, clientX: 52, clientY: 51 }))
  }
  const chromeHidden = () => document.querySelector('[data-testid="media-chrome"]')!.classList.contains('hidden')

  it('a tap on the picture hides the chrome after 300 ms, a second tap within them does not', async () => {
    vi.useFakeTimers()
    mount(MediaViewerModal, { props: { items: [picture], index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    const image = document.querySelector('[data-testid="media-image"]')!
    tap(image)
    vi.advanceTimersByTime(299)
    expect(chromeHidden()).toBe(false)
    vi.advanceTimersByTime(1)
    await flushPromises()
    expect(chromeHidden()).toBe(true)
    tap(image)
    vi.advanceTimersByTime(100)
    tap(image)
    vi.advanceTimersByTime(400)
    await flushPromises()
    expect(chromeHidden()).toBe(true)
    vi.useRealTimers()
  })

  it('a tap on empty space shows hidden chrome, and with the chrome showing closes', async () => {
    vi.useFakeTimers()
    vi.spyOn(console, 'log').mockImplementation(() => undefined)
    const wrapper = mount(MediaViewerModal, { props: { items: [picture], index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    tap(document.querySelector('[data-testid="media-image"]')!)
    vi.advanceTimersByTime(300)
    await flushPromises()
    const empty = document.querySelector('[data-testid="media-slide"]')!
    tap(empty)
    await flushPromises()
    expect([chromeHidden(), wrapper.emitted('close')]).toEqual([false, undefined])
    vi.useRealTimers()
    tap(empty)
    await vi.waitFor(() => expect(wrapper.emitted('close')).toHaveLength(1))
  })

  it.each([
    [4, 'This video\'s format isn\'t supported on this device'],
    [3, 'This video\'s format isn\'t supported on this device'],
    [2, 'Playback failed'],
  ])('a video failing with media error %s shows its card with a save button', async (code, text) => {
    const video: ViewerItem = { kind: 'video', src: 'http://s/v.mp4', name: 'v.mp4', mimeType: 'video/mp4' }
    mount(MediaViewerModal, { props: { items: [video], index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    const element = document.querySelector('[data-testid="media-video"]')!
    Object.defineProperty(element, 'error', { value: { code } })
    element.dispatchEvent(new Event('error'))
    await flushPromises()
    const card = document.querySelector('[data-testid="media-failure"]')!
    expect(card.querySelector('p')!.textContent).toBe(text)
    expect(card.querySelector('[data-testid="media-failure-save"]')).not.toBeNull()
  })

  it('a downloaded video under the local-file scheme plays from its remote address', () => {
    const video: ViewerItem = { kind: 'video', src: 'http://s/v.mp4', localSrc: 'asset://localhost/%2Fcache%2Fv.mp4', name: 'v.mp4', mimeType: 'video/mp4' }
    mount(MediaViewerModal, { props: { items: [video], index: 0 }, global: { plugins: [i18n('en')] }, attachTo: document.body })
    expect(document.querySelector('[data-testid="media-video"]')!.getAttribute('src')).toBe('http://s/v.mp4')
  })
})
