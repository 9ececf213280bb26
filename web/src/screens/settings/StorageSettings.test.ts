import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { toast } from '@/components/shell/toast'
import { byTest, click, dialogConfirm, mountScreen, translate } from '../testing/screenMount'
import StorageSettings from './StorageSettings.vue'

const MIB = 1048576
const cache = vi.hoisted(() => ({
  usage: 0,
  cap: 524288000,
  files: [] as Array<{ mimeType: string; size: number }>,
  stats: { failures: 0, lastError: null as string | null, lastFailedUrl: null, indexWriteFailures: 0, indexAvailable: true },
  disk: { bytes: 0, fileCount: 0 },
  freed: 0,
  listeners: new Set<() => void>(),
  calls: [] as string[],
}))

vi.mock('@/services/download/downloads', () => ({
  cacheUsage: async () => cache.usage,
  getCacheCap: async () => cache.cap,
  listCachedDownloads: async () => {
    cache.calls.push('list')
    return cache.files
  },
  downloadStats: () => cache.stats,
  diskUsage: async () => cache.disk,
  setCacheCap: async (bytes: number) => {
    cache.calls.push(`cap ${bytes}`)
    cache.cap = bytes
  },
  runMaintenance: async (options: unknown) => void cache.calls.push(`maintenance ${JSON.stringify(options)}`),
  sweepExpired: async () => cache.freed,
  clearDownloadCache: async () => {
    cache.calls.push('clear')
    cache.files = []
    cache.usage = 0
  },
  onCacheChange: (listener: () => void) => {
    cache.listeners.add(listener)
    return () => cache.listeners.delete(listener)
  },
}))

const text = (id: string) => byTest(id)?.textContent?.replace(/\s+/g, ' ').trim() ?? ''
const listCalls = () => cache.calls.filter((c) => c === 'list').length

beforeEach(() => {
  document.body.innerHTML = ''
  Object.assign(cache, { usage: 0, cap: 524288000, files: [], disk: { bytes: 0, fileCount: 0 }, freed: 0, calls: [] })
  cache.stats = { failures: 0, lastError: null, lastFailedUrl: null, indexWriteFailures: 0, indexAvailable: true }
  cache.listeners.clear()
  toast.visible = false
})

afterEach(() => vi.useRealTimers())

describe('the storage panel', () => {
  it.each([
    { name: 'half full', usage: 250 * MIB, cap: 500 * MIB, width: '50%', danger: 'false' },
    { name: '91 % full', usage: 455 * MIB, cap: 500 * MIB, width: '91%', danger: 'true' },
    { name: 'over the cap', usage: 800 * MIB, cap: 500 * MIB, width: '100%', danger: 'true' },
  ])('the bar when $name', async ({ usage, cap, width, danger }) => {
    Object.assign(cache, { usage, cap })
    await mountScreen(StorageSettings)
    const fill = byTest('storage-bar')!.firstElementChild as HTMLElement
    expect([fill.style.width, fill.dataset.danger]).toEqual([width, danger])
    expect(text('storage-free')).toBe(translate('files.storageFree', { size: usage > cap ? '0 B' : `${((cap - usage) / MIB).toFixed(1)} MB` }))
  })

  it('breaks the cache down by kind, in order, and counts the files of the index', async () => {
    cache.files = [
      { mimeType: 'application/pdf', size: 2048 },
      { mimeType: 'image/png', size: 1024 },
      { mimeType: 'video/mp4', size: 1024 },
    ]
    await mountScreen(StorageSettings)
    const groups = [...document.querySelectorAll('[data-group]')].map((row) => (row as HTMLElement).dataset.group)
    expect(groups).toEqual(['photos', 'videos', 'documents'])
    expect(text('storage-count')).toBe(translate('files.storageItems', { count: 3 }))
  })

  it('without the index: the unavailable texts, and the file count from the disk', async () => {
    cache.stats.indexAvailable = false
    cache.disk = { bytes: 10, fileCount: 7 }
    await mountScreen(StorageSettings)
    expect(text('storage-breakdown')).toContain(translate('files.storageIndexUnavailable'))
    expect(text('storage-health')).toContain(translate('files.cacheIndexUnavailable'))
    expect(text('storage-count')).toBe(translate('files.storageItems', { count: 7 }))
  })

  it.each([
    { cap: 300 * MIB, pressed: [] },
    { cap: 524288000, pressed: ['500'] },
    { cap: 1024 * MIB, pressed: ['1024'] },
  ])('a cap of $cap bytes presses $pressed', async ({ cap, pressed }) => {
    cache.cap = cap
    await mountScreen(StorageSettings)
    const on = [...byTest('storage-cap-choices')!.querySelectorAll('button[aria-pressed="true"]')].map((b) => (b as HTMLElement).dataset.value)
    expect(on).toEqual(pressed)
    expect([...byTest('storage-cap-choices')!.querySelectorAll('button')].map((b) => b.textContent?.trim())).toEqual(['250 MB', '500 MB', '1 GB'])
  })

  it('choosing a cap stores it, shrinks the cache at once, reads the figures again and says so', async () => {
    await mountScreen(StorageSettings)
    cache.calls = []
    await click(byTest('storage-cap-choices')!.querySelector('[data-value="250"]'))
    expect(cache.calls).toEqual(['cap 262144000', 'maintenance {"force":true}', 'list'])
    expect([toast.visible, toast.message]).toEqual([true, translate('files.cacheLimitUpdated')])
  })

  it.each([
    { freed: 3 * MIB, message: translate('files.expiredCleared', { size: '3.0 MB' }) },
    { freed: 0, message: translate('files.nothingExpired') },
  ])('clearing expired files that free $freed bytes', async ({ freed, message }) => {
    cache.freed = freed
    await mountScreen(StorageSettings)
    await click(byTest('storage-clear-expired'))
    expect(toast.message).toBe(message)
  })

  it('"clear" asks first, then empties the cache', async () => {
    cache.files = [{ mimeType: 'image/png', size: 1 }]
    await mountScreen(StorageSettings)
    await click(byTest('storage-clear'))
    expect(cache.calls).not.toContain('clear')
    await click(dialogConfirm())
    expect(cache.calls).toContain('clear')
    expect(toast.message).toBe(translate('files.cacheCleared'))
    expect(text('storage-breakdown')).toContain(translate('files.storageEmpty'))
  })

  it('ten cache changes within a second refresh once; unmounting drops a pending refresh', async () => {
    const { wrapper } = await mountScreen(StorageSettings)
    vi.useFakeTimers()
    const before = listCalls()
    for (let i = 0; i < 10; i++) {
      cache.listeners.forEach((listener) => listener())
      await vi.advanceTimersByTimeAsync(90)
    }
    await vi.advanceTimersByTimeAsync(200)
    expect(listCalls() - before).toBe(1)
    cache.listeners.forEach((listener) => listener())
    wrapper.unmount()
    await vi.advanceTimersByTimeAsync(2000)
    expect(listCalls() - before).toBe(1)
    expect(cache.listeners.size).toBe(0)
  })
})
