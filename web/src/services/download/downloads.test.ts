// The download cache over a real SQLite index and a real directory; downloads answer from a table.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { freshCache, type CacheHarness } from '@/services/cache/testing/cacheHarness'
import { TempFileStore } from './testing/tempFileStore'

// Each test opens a real database; on a loaded machine that alone can take seconds.
vi.setConfig({ testTimeout: 30000 })

const HOST = 'http://localhost:8080'
const signed = (path: string, date = '20991231T000000Z', expires = 600) =>
  `${HOST}${path}?X-Amz-Date=${date}&X-Amz-Expires=${expires}&X-Amz-Signature=${Math.random().toString(16).slice(2)}`

let harness: CacheHarness | null = null
let root = ''

async function setUp(options: { online?: boolean; now?: () => number; wiped?: boolean; cap?: number } = {}) {
  harness = await freshCache()
  await harness.cache.openCache('user-1')
  root = mkdtempSync(join(tmpdir(), 'halvoren-downloads-'))
  const store = new TempFileStore(root)
  const prefs = new Map<string, string>()
  if (options.cap !== undefined) prefs.set('cache_cap_bytes', String(options.cap))
  const env = await import('./downloadEnvironment')
  env.configureDownloads({
    keepsFiles: () => true,
    loadStore: async () => store,
    isOnline: () => options.online ?? true,
    connectionType: () => 'wifi',
    now: options.now ?? (() => Date.now()),
    random: () => 0,
    admitted: (url) => url.startsWith(HOST),
    wasWipedForIdentity: () => options.wiped ?? false,
    isCacheDisabled: () => false,
    getPref: async (k) => prefs.get(k) ?? null,
    setPref: async (k, v) => void prefs.set(k, v),
    removePref: async (k) => void prefs.delete(k),
  })
  const downloads = await import('./downloads')
  const queue = await import('./downloadQueue')
  const core = await import('./downloadCore')
  const rows = async () =>
    (await harness!.queue.enqueue('normal', async (c) => (await c.query('SELECT url, path, size FROM file_cache ORDER BY url')).values, []))
  return { store, downloads, queue, core, prefs, rows }
}

/** Moves the fake clock in small steps until `work` is done, so no wait is skipped over. */
async function untilSettled<T>(work: Promise<T>): Promise<T> {
  let settled = false
  void work.finally(() => (settled = true)).catch(() => undefined)
  while (!settled) await vi.advanceTimersByTimeAsync(50)
  return work
}

afterEach(async () => {
  vi.useRealTimers()
  await harness?.dispose()
  harness = null
  if (root) rmSync(root, { recursive: true, force: true })
})

describe('downloading into the cache', () => {
  it('downloads once, keeps the file and its row, and answers later requests from the cache', async () => {
    const { store, downloads, rows } = await setUp()
    store.answers.set(`${HOST}/objects/1/a.png`, 'PNG bytes')
    const entry = await downloads.getCachedFile(signed('/objects/1/a.png'), { name: 'a.png', mimeType: 'image/png' })
    expect(entry).toMatchObject({ url: `${HOST}/objects/1/a.png`, size: 9, kind: 'image', name: 'a.png' })
    expect(readFileSync(entry!.uri, 'utf8')).toBe('PNG bytes')
    expect(entry!.localSrc).toBe(`asset://localhost/${encodeURIComponent(entry!.uri)}`)
    expect(await downloads.getCachedFile(signed('/objects/1/a.png'))).toBe(entry)
    expect(store.downloads).toHaveLength(1)
    expect(await rows()).toEqual([{ url: `${HOST}/objects/1/a.png`, path: entry!.path, size: 9 }])
    expect(await downloads.cacheUsage()).toBe(9)
  })

  it('two signed URLs of one object make one download, from the URL that expires later', async () => {
    const { store, downloads } = await setUp()
    let release!: () => void
    store.answers.set(`${HOST}/objects/2/v.mp4`, () => new Promise((r) => (release = () => r('video'))))
    const early = signed('/objects/2/v.mp4', '20991231T000000Z', 60)
    const late = signed('/objects/2/v.mp4', '20991231T000000Z', 3600)
    const first = downloads.getCachedFile(early, { priority: 'low' })
    const second = downloads.getCachedFile(late)
    await vi.waitFor(() => expect(store.downloads).toHaveLength(1))
    release()
    expect(await first).toBe(await second)
    expect(store.downloads).toEqual([early])

    const queued = downloads.prefetchFile(signed('/objects/3/x.png'))
    await queued
  })

  const failures: Array<[string, string | { fail: string }, number, string]> = [
    ['a 404 fails at once', { fail: 'download failed: HTTP status 404' }, 1, 'download failed: 404'],
    ['a 503 is tried three times', { fail: 'download failed: HTTP status 503' }, 3, 'download failed: 503'],
    ['a lost connection is tried three times', { fail: 'download failed: Recv failure: Connection reset by peer' }, 3, 'Network request failed'],
    ['a transport failure naming a URL with status-like digits is a network failure', { fail: 'download failed: Could not connect to http://localhost:8080/objects/a404b' }, 3, 'Network request failed'],
    ['an HTML page served as the file is not kept', '<!DOCTYPE html><html><body>Error</body></html>', 1, 'download answered an HTML page instead of the file'],
  ]
  it.each(failures)('%s', async (_what, answer, attempts, lastError) => {
    const { store, downloads, rows } = await setUp()
    store.answers.set(`${HOST}/objects/4/f.png`, answer)
    // The waits between attempts pass on a fake clock; the database still answers in real time.
    vi.useFakeTimers({ toFake: ['setTimeout'] })
    expect(await untilSettled(downloads.getCachedFile(signed('/objects/4/f.png'), { mimeType: 'image/png' }))).toBeNull()
    expect(store.downloads).toHaveLength(attempts)
    expect(store.files()).toEqual([])
    expect(await rows()).toEqual([])
    expect(downloads.downloadStats()).toMatchObject({ failures: 1, lastError, lastFailedUrl: `${HOST}/objects/4/f.png` })
  })

  it('a 403 of an expired URL is not counted as a failure', async () => {
    const { store, downloads } = await setUp()
    store.answers.set(`${HOST}/objects/5/f.png`, { fail: 'download failed: HTTP status 403' })
    expect(await downloads.getCachedFile(signed('/objects/5/f.png', '20200101T000000Z'))).toBeNull()
    expect(downloads.downloadStats().failures).toBe(0)
  })

  it('refuses addresses outside the service, and downloads nothing offline', async () => {
    const { store, downloads } = await setUp({ online: false })
    expect(await downloads.getCachedFile('https://elsewhere.test/x.png')).toBeNull()
    expect(await downloads.getCachedFile(signed('/objects/6/x.png'))).toBeNull()
    expect(store.downloads).toEqual([])
  })

  it('runs at most three at once and takes high-priority jobs first', async () => {
    const { store, downloads } = await setUp()
    const releases: Array<() => void> = []
    let running = 0
    let most = 0
    for (let i = 0; i < 6; i++) {
      store.answers.set(`${HOST}/objects/q/${i}`, () => {
        running++
        most = Math.max(most, running)
        return new Promise((r) => releases.push(() => (running--, r(`file ${i}`))))
      })
    }
    const all = [0, 1, 2, 3, 4].map((i) => downloads.getCachedFile(signed(`/objects/q/${i}`), { priority: 'low' }))
    all.push(downloads.getCachedFile(signed('/objects/q/5'), { priority: 'high' }))
    await vi.waitFor(() => expect(store.downloads).toHaveLength(3))
    releases.shift()!()
    await vi.waitFor(() => expect(store.downloads).toHaveLength(4))
    expect(store.downloads[3]).toContain('/objects/q/5')
    while (store.downloads.length < 6 || releases.length) {
      if (releases.length) releases.shift()!()
      await new Promise((r) => setTimeout(r, 5))
    }
    expect((await Promise.all(all)).every(Boolean)).toBe(true)
    expect(most).toBe(3)
  })

  it('cancelling a scope answers its queued waiters with nothing and ends their records', async () => {
    const { store, downloads, queue } = await setUp()
    const releases: Array<() => void> = []
    for (let i = 0; i < 5; i++) store.answers.set(`${HOST}/objects/s/${i}`, () => new Promise((r) => releases.push(() => r('x'))))
    const waits = [0, 1, 2, 3, 4].map((i) => downloads.getCachedFile(signed(`/objects/s/${i}`), { priority: 'low', scope: 'channel-1' }))
    await vi.waitFor(() => expect(releases).toHaveLength(3))
    downloads.cancelScope('channel-1')
    expect(await waits[3]).toBeNull()
    expect(await waits[4]).toBeNull()
    expect(queue.runningDownloads().map((r) => r.url).sort()).toEqual([0, 1, 2].map((i) => `${HOST}/objects/s/${i}`))
    releases.forEach((r) => r())
    expect((await Promise.all(waits.slice(0, 3))).every(Boolean)).toBe(true)
    expect(queue.runningDownloads()).toEqual([])
  })

  it('a wipe cancels what is queued and keeps nothing of what was running', async () => {
    const { store, downloads, rows } = await setUp()
    store.answers.set(`${HOST}/objects/7/kept.png`, 'old')
    await downloads.getCachedFile(signed('/objects/7/kept.png'))
    const releases: Array<() => void> = []
    for (let i = 0; i < 4; i++) store.answers.set(`${HOST}/objects/w/${i}`, () => new Promise((r) => releases.push(() => r('late'))))
    const waits = [0, 1, 2, 3].map((i) => downloads.getCachedFile(signed(`/objects/w/${i}`)))
    await vi.waitFor(() => expect(releases).toHaveLength(3))
    const changes: Array<string | null> = []
    downloads.onCacheChange((c) => changes.push(c.url))
    await downloads.clearDownloadCache()
    // The three transfers running are stopped, not left to finish.
    await vi.waitFor(() => expect(store.cancelled).toHaveLength(3))
    expect(store.cancelled.every((path) => path.startsWith('halvoren/downloads/'))).toBe(true)
    releases.forEach((r) => r())
    expect(await Promise.all(waits)).toEqual([null, null, null, null])
    expect(store.downloads).toHaveLength(4)
    expect(store.files()).toEqual([])
    expect(store.batchRemovals).toHaveLength(1)
    expect(await rows()).toEqual([])
    expect(changes).toContain(null)
  })
})

describe('the index across runs', () => {
  it('a row whose file was deleted by hand is forgotten at the next run and downloaded again', async () => {
    const first = await setUp()
    first.store.answers.set(`${HOST}/objects/8/a.png`, 'A')
    const entry = await first.downloads.getCachedFile(signed('/objects/8/a.png'))
    rmSync(entry!.uri)
    const directory = harness!.directory
    await harness!.dispose(false)
    harness = await freshCache(directory)
    await harness.cache.openCache('user-1')
    const env = await import('./downloadEnvironment')
    env.configureDownloads({ keepsFiles: () => true, loadStore: async () => first.store, admitted: () => true, isOnline: () => true, random: () => 0 })
    const downloads = await import('./downloads')
    expect(await downloads.lookupCached(`${HOST}/objects/8/a.png`)).toBeNull()
    expect(await downloads.getCachedFile(signed('/objects/8/a.png'))).not.toBeNull()
    expect(first.store.downloads).toHaveLength(2)
  })
})

describe('keeping the cache within bounds', () => {
  async function cachedFiles(count: number, size: number, at: (i: number) => number) {
    let now = 0
    const setup = await setUp({ now: () => now })
    for (let i = 0; i < count; i++) {
      now = at(i)
      setup.store.answers.set(`${HOST}/objects/e/${i}`, 'x'.repeat(size))
      await setup.downloads.getCachedFile(signed(`/objects/e/${i}`))
    }
    return { ...setup, setNow: (t: number) => (now = t) }
  }

  it('evicts the least recently used down to 80 % of the cap, sparing files used in the last minute', async () => {
    // 12 files of 10 bytes = 120 over a cap of 100; file 0 was used a moment ago.
    const { downloads, store, setNow, rows, prefs } = await cachedFiles(12, 10, (i) => 1_000_000 + i * 1000)
    setNow(10_000_000)
    await downloads.lookupCached(`${HOST}/objects/e/0`)
    prefs.set('cache_cap_bytes', '100')
    const freed = await downloads.evictToCap()
    expect(freed).toBe(40)
    const left = (await rows()).map((r) => Number(String(r.url).split('/').pop())).sort((a, b) => a - b)
    expect(left).toEqual([0, 5, 6, 7, 8, 9, 10, 11])
    expect(store.files()).toHaveLength(8)
    expect(store.batchRemovals.map((paths) => paths.length)).toEqual([4])
    expect(await downloads.cacheUsage()).toBe(80)
  })

  it('sweeps files unused for 30 days and answers the bytes freed', async () => {
    const day = 24 * 60 * 60 * 1000
    const { downloads, setNow, rows } = await cachedFiles(3, 7, (i) => i * 20 * day)
    setNow(55 * day)
    expect(await downloads.sweepExpired()).toBe(14)
    expect((await rows()).map((r) => r.url)).toEqual([`${HOST}/objects/e/2`])
  })

  it('the orphan sweep keeps everything when the index is empty without an identity wipe', async () => {
    const { downloads, store } = await setUp()
    await store.mkdir('halvoren/downloads')
    for (let i = 0; i < 5; i++) writeFileSync(join(root, 'halvoren/downloads', `o${i}.bin`), 'x')
    await downloads.sweepOrphans()
    expect(store.files()).toHaveLength(5)
  })

  it('the orphan sweep deletes files no row names, but not one being written', async () => {
    const { downloads, store, core } = await setUp({ wiped: true })
    store.answers.set(`${HOST}/objects/9/keep.png`, 'k')
    const kept = await downloads.getCachedFile(signed('/objects/9/keep.png'))
    for (const name of ['stray-1.bin', 'stray-2.bin', 'writing.bin']) writeFileSync(join(root, 'halvoren/downloads', name), 'x')
    core.state.writing.add('writing.bin')
    await downloads.sweepOrphans()
    expect(store.files()).toEqual([kept!.path.split('/').pop(), 'writing.bin'].sort())
    expect(store.batchRemovals).toEqual([['halvoren/downloads/stray-1.bin', 'halvoren/downloads/stray-2.bin']])
  })
})

describe('local copies and saving', () => {
  it('adopts an uploaded blob under its URL, but not an empty or oversized one', async () => {
    const { downloads, store } = await setUp()
    await downloads.adoptLocalFile(signed('/objects/10/t.jpg'), new Blob(['thumb']), { kind: 'thumbnail', mimeType: 'image/jpeg' })
    const entry = await downloads.lookupCached(`${HOST}/objects/10/t.jpg`)
    expect(entry).toMatchObject({ kind: 'thumbnail', size: 5 })
    await downloads.adoptLocalFile(signed('/objects/11/e.jpg'), new Blob([]))
    const huge = { size: 70 * 1024 * 1024, arrayBuffer: () => Promise.reject(new Error('never read')) } as unknown as Blob
    await downloads.adoptLocalFile(signed('/objects/12/h.mp4'), huge)
    expect(store.files()).toHaveLength(1)
  })

  it('saves the cached copy under a safe name, and says when the dialog was cancelled', async () => {
    const { store } = await setUp()
    const { saveFileToUser } = await import('./saveToDevice')
    store.answers.set(`${HOST}/objects/13/n.txt`, 'note')
    store.dialogAnswer = join(root, 'chosen.txt')
    expect(await saveFileToUser(signed('/objects/13/n.txt'), 'a/b:c?.txt', 'text/plain', 'Save')).toEqual({ status: 'saved', location: 'chosen.txt' })
    expect(store.saved[0]).toMatchObject({ name: 'b_c_.txt', title: 'Save' })
    expect(readFileSync(store.dialogAnswer, 'utf8')).toBe('note')
    store.dialogAnswer = null
    expect(await saveFileToUser(signed('/objects/13/n.txt'), 'n.txt', 'text/plain', 'Save')).toEqual({ status: 'cancelled' })
    expect(existsSync(join(root, 'chosen.txt'))).toBe(true)
  })
})

describe('read-outs for screens', () => {
  it('a cached URL is shown without a download; a lazy one waits until something else caches it', async () => {
    const { store, downloads } = await setUp()
    store.answers.set(`${HOST}/objects/20/a.png`, 'A')
    let release!: () => void
    store.answers.set(`${HOST}/objects/21/b.png`, () => new Promise((r) => (release = () => r('B'))))
    await downloads.getCachedFile(signed('/objects/20/a.png'))
    const { useCachedFile, isDownloadActive } = await import('./downloadState')
    const cached = useCachedFile(signed('/objects/20/a.png'))
    expect(cached.cached).toBe(true)
    expect(cached.src).toMatch(/^asset:\/\/localhost\//)
    const lazyUrl = signed('/objects/21/b.png')
    const lazy = useCachedFile(lazyUrl, { lazy: true })
    await new Promise((r) => setTimeout(r, 50))
    expect(store.downloads).toHaveLength(1)
    expect([lazy.cached, lazy.src, lazy.loading.value]).toEqual([false, lazyUrl, false])
    const elsewhere = downloads.getCachedFile(lazyUrl)
    await vi.waitFor(() => expect(isDownloadActive(lazyUrl)).toBe(true))
    expect(lazy.cached).toBe(false)
    release()
    await elsewhere
    expect(lazy.cached).toBe(true)
    expect(isDownloadActive(lazyUrl)).toBe(false)
  })
})
