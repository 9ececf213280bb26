import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { FileEntry, LinkEntry } from '@/services/files/fileListing'
import LinkRow from './LinkRow.vue'
import SharedContentSection from './SharedContentSection.vue'
import type { SharedContentSource } from './sharedContentPaging'

const opened = vi.hoisted(() => ({ urls: [] as string[] }))
vi.mock('@/services/platform/inAppBrowser', async (original) => ({
  ...(await original<typeof import('@/services/platform/inAppBrowser')>()),
  openExternal: async (url: string) => void opened.urls.push(url),
}))
vi.mock('@/components/viewer/MediaViewerModal.vue', () => ({ default: { props: ['items', 'index'], template: '<div data-testid="media-viewer">{{ index }}/{{ items.length }}</div>' } }))
vi.mock('@/components/viewer/FilePreviewModal.vue', () => ({ default: { props: ['name'], template: '<div data-testid="file-preview">{{ name }}</div>' } }))

enableAutoUnmount(afterEach)
const global = { plugins: [createAppI18n()], stubs: { teleport: true } }

const file = (seq: number, mime: string | null, name = `f${seq}`): FileEntry => ({
  id: `f${seq}`, message_id: `m${seq}`, seq, position: 0, file_url: `https://x/${seq}`, file_name: name, file_mime_type: mime,
  file_size: 2048, file_thumbnail_url: null, sender_id: 'u', sender_name: 'Dara', created_at: '2026-01-01T00:00:00Z',
})
const link = (url: string, title: string | null = null): LinkEntry => ({ id: url, seq: 1, link_url: url, link_preview: title ? { title } : null, sender_name: 'Dara', created_at: '' })

function source(files: FileEntry[], more = false, links: LinkEntry[] = []): SharedContentSource & { fileCalls: number } {
  const s = {
    fileCalls: 0,
    files: async () => (s.fileCalls++, { items: files, hasMore: more }),
    links: async () => ({ items: links, hasMore: false }),
    cachedFiles: async () => ({ items: [], hasMore: false }),
    storeFiles: async () => undefined,
  }
  return s
}

async function section(src: SharedContentSource) {
  const w = mount(SharedContentSection, { props: { teamId: 't1', channelId: 'c1', source: src }, global })
  await flushPromises()
  return w
}
const chip = (w: ReturnType<typeof mount>, label: string) => w.findAll('button').find((b) => b.text() === label)!

beforeEach(() => {
  opened.urls = []
})

describe('SharedContentSection', () => {
  it('a first page of documents only: the media empty state, the documents on Files without a new request', async () => {
    const src = source([file(3, 'application/pdf', 'plan.pdf'), file(2, null, 'notes')], true)
    const w = await section(src)
    expect(w.text()).toContain('No photos or videos yet')
    await chip(w, 'Files').trigger('click')
    await flushPromises()
    expect(w.findAll('[data-testid="file-row-name"]').map((n) => n.text())).toEqual(['plan.pdf', 'notes'])
    expect(src.fileCalls).toBe(1)
    await w.find('[data-testid="file-row-open"]').trigger('click')
    expect(w.find('[data-testid="file-preview"]').text()).toBe('plan.pdf')
    expect(w.emitted('preview')).toEqual([[true]])
  })

  it('a media tile opens the viewer at its place in the media list', async () => {
    const w = await section(source([file(5, 'image/png'), file(4, 'application/pdf'), file(3, 'video/mp4'), file(2, 'image/jpeg')]))
    const tiles = w.findAll('[data-testid="media-tile"]')
    expect(tiles).toHaveLength(3)
    await tiles[2].trigger('click')
    expect(w.find('[data-testid="media-viewer"]').text()).toBe('2/3')
  })

  it('links open outside; a link without a title shows its host', async () => {
    const w = await section(source([], false, [link('https://docs.example.org/a'), link('https://x.example/b', 'Spec')]))
    await chip(w, 'Links').trigger('click')
    await flushPromises()
    expect(w.findAll('[data-testid="link-row-title"]').map((n) => n.text())).toEqual(['docs.example.org', 'Spec'])
    await w.find('[data-testid="link-row"]').trigger('click')
    expect(opened.urls).toEqual(['https://docs.example.org/a'])
  })
})

describe('LinkRow binds only a checked web address', () => {
  it.each([
    ['https://example.org/x', 'https://example.org/x'],
    ['example.org/path', 'https://example.org/path'],
    ['javascript:alert(1)', undefined],
    ['mailto:a@b.example', undefined],
    ['https://user:pw@example.org', undefined],
  ])('%s', (url, href) => {
    const w = mount(LinkRow, { props: { link: link(url) }, global })
    expect(w.find('a').attributes('href')).toBe(href)
  })
})
