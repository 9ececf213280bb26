import { afterEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import type { FileEntry } from '@/services/files/fileListing'
import FileRow from './FileRow.vue'

// What the device holds: addresses with a local copy, downloads running, files being saved.
const device = vi.hoisted(() => ({ keeps: true, local: new Map<string, string>(), running: new Set<string>(), saving: new Set<string>() }))
vi.mock('@/services/download/downloadEnvironment', () => ({ downloadEnvironment: () => ({ keepsFiles: () => device.keeps }) }))
vi.mock('@/services/download/downloadState', () => ({
  localSourceFor: (url: string) => device.local.get(url),
  isDownloadActive: (url: string) => device.running.has(url),
  downloadPercent: (url: string) => (device.running.has(url) ? 40 : undefined),
}))
vi.mock('@/services/download/saveToDevice', () => ({ isSaving: (url: string) => device.saving.has(url) }))

enableAutoUnmount(afterEach)
afterEach(() => {
  device.keeps = true
  device.local.clear()
  device.running.clear()
  device.saving.clear()
})

const entry = (over: Partial<FileEntry> = {}): FileEntry => ({
  id: 'f1', message_id: 'm1', seq: 1, position: 0, file_url: 'https://x/f1', file_name: 'plan.pdf', file_mime_type: 'application/pdf',
  file_size: 2048, file_thumbnail_url: null, sender_id: 'u', sender_name: 'Dara', created_at: '2026-01-01T00:00:00Z', ...over,
})
const row = (file: FileEntry, menu = false) => mount(FileRow, { props: { file, menu }, global: { plugins: [createAppI18n()] } })

describe('FileRow', () => {
  it('shows the name and one line of size, sender and day', () => {
    const w = row(entry())
    expect(w.get('[data-testid="file-row-name"]').text()).toBe('plan.pdf')
    expect(w.get('[data-testid="file-row-line"]').text()).toMatch(/^2(\.0)? KB · Dara · \S/)
  })

  it.each([
    ['a document: its kind icon, no picture', entry(), { picture: null, kind: true, play: false }],
    ['a picture: itself, from the device when it is there', entry({ file_mime_type: 'image/png', file_url: 'https://x/p' }), { picture: 'file:///cache/p', kind: false, play: false }],
    ['a video with a thumbnail: the thumbnail under a play mark', entry({ file_mime_type: 'video/mp4', file_thumbnail_url: 'https://x/t' }), { picture: 'https://x/t', kind: false, play: true }],
  ])('%s', (_, file, want) => {
    device.local.set('https://x/p', 'file:///cache/p')
    const w = row(file)
    expect(w.find('img').exists() ? w.get('img').attributes('src') : null).toBe(want.picture)
    const kind = w.find('[data-testid="file-row-kind"]')
    expect(kind.exists()).toBe(want.kind)
    if (want.kind) expect(kind.attributes('style')).toContain('data:image/svg+xml')
    expect(w.find('.bg-black\\/25').exists()).toBe(want.play)
  })

  it.each([
    ['not on the device', () => {}, { state: 'missing', label: 'Download', title: 'Download' }],
    ['downloading', () => device.running.add('https://x/f1'), { state: 'running', label: 'Downloading…', title: '40%' }],
    ['on the device', () => device.local.set('https://x/f1', 'file:///cache/f1'), null],
    ['on the plain web, which keeps nothing', () => (device.keeps = false), null],
  ])('download badge: %s', (_, arrange, want) => {
    arrange()
    const badge = row(entry()).find('[data-testid="download-badge"]')
    if (!want) return expect(badge.exists()).toBe(false)
    expect([badge.attributes('data-state'), badge.attributes('aria-label'), badge.attributes('title')]).toEqual([want.state, want.label, want.title])
  })

  it('opens, offers its actions, or saves, with the file', async () => {
    const file = entry()
    const plain = row(file)
    await plain.get('[data-testid="file-row-open"]').trigger('click')
    await plain.get('[data-testid="file-row-save"]').trigger('click')
    expect(plain.find('[data-testid="file-row-actions"]').exists()).toBe(false)
    expect([plain.emitted('open'), plain.emitted('download')]).toEqual([[[file]], [[file]]])
    const managed = row(file, true)
    await managed.get('[data-testid="file-row-actions"]').trigger('click')
    expect(managed.emitted('actions')).toEqual([[file]])
  })

  it('draws a spinner instead of the save icon while the file is being saved', () => {
    device.saving.add('https://x/f1')
    expect(row(entry()).find('[data-testid="file-row-save"] [role="status"]').exists()).toBe(true)
  })
})
