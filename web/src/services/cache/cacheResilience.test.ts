import { existsSync, readdirSync, writeFileSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshCache, message, type CacheHarness } from './testing/cacheHarness'

let h: CacheHarness
let warn: ReturnType<typeof vi.spyOn>

beforeEach(async () => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  h = await freshCache()
})

afterEach(async () => {
  vi.useRealTimers()
  h.bridge.clearFailures()
  await h.dispose()
  warn.mockRestore()
})

const warned = (text: string) => warn.mock.calls.some((args) => args.map(String).join(' ').includes(text))

/** Every operation with the default it must answer when the cache cannot help. */
const operations: Array<[string, (x: CacheHarness) => Promise<unknown>, unknown]> = [
  ['loadNewestPage', (x) => x.cache.loadNewestPage('c1'), { messages: [], state: null }],
  ['loadOlderPage', (x) => x.cache.loadOlderPage('c1', 10), []],
  ['loadChannelState', (x) => x.cache.loadChannelState('c1'), null],
  ['upsertMessages', (x) => x.cache.upsertMessages('c1', [message(1)]), undefined],
  ['replaceSeqRange', (x) => x.cache.replaceSeqRange('c1', 1, 2, [message(1)]), undefined],
  ['updateChannelState', (x) => x.cache.updateChannelState('c1', { hasMoreHistory: false }), undefined],
  ['deleteCachedMessage', (x) => x.cache.deleteCachedMessage('m-1'), undefined],
  ['expireCachedMessages', (x) => x.cache.expireCachedMessages('c1', ['m-1'], Date.now()), []],
  ['renameSender', (x) => x.cache.renameSender('team-1', 'u1', 'N'), undefined],
  ['forgetChannel', (x) => x.cache.forgetChannel('c1'), undefined],
  ['wipeAll', (x) => x.cache.wipeAll(), undefined],
  ['wipeTeam', (x) => x.cache.wipeTeam('team-1'), undefined],
  ['listCachedFiles', (x) => x.files.listCachedFiles('c1'), { files: [], has_more: false }],
  ['listCachedFolders', (x) => x.files.listCachedFolders('c1'), { folders: [], unorganized_count: 0 }],
  ['removeFiles', (x) => x.files.removeFiles('c1', ['m-1']), undefined],
  ['getBoardList', (x) => x.boards.getBoardList('team-1'), null],
  ['getBoardDoc', (x) => x.boards.getBoardDoc('b1'), null],
  ['putBoardDoc', (x) => x.boards.putBoardDoc({ id: 'b1', team_id: 'team-1' }), undefined],
]

describe('defaults when the cache cannot help', () => {
  it.each(operations)('%s answers its default when every statement fails', async (_name, run, fallback) => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    h.bridge.failWhen(() => true)
    await expect(run(h)).resolves.toEqual(fallback)
  })

  it.each(operations)('%s answers its default at once on the plain web', async (_name, run, fallback) => {
    h.environment.configureCache({ platform: 'web' })
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    await expect(run(h)).resolves.toEqual(fallback)
    expect(h.bridge.calls).toEqual([])
  })

  it.each(operations)('%s answers its default after 4 s when the bridge stalls', async (_name, run, fallback) => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.bridge.holdNext(() => true)
    const answer = run(h)
    await vi.advanceTimersByTimeAsync(4000)
    await expect(answer).resolves.toEqual(fallback)
    expect(warned('[messageCache] operation timed out after 4000ms')).toBe(true)
  })

  it('answers defaults when no driver exists for the platform', async () => {
    h.environment.configureCache({ platform: 'native', driverLoaders: {} })
    await h.cache.openCache('user-a')
    expect(h.cache.isCacheDisabled()).toBe(true)
    expect(warned('no sqlite driver for this platform')).toBe(true)
    await expect(h.cache.loadNewestPage('c1')).resolves.toEqual({ messages: [], state: null })
  })
})

describe('a job that timed out', () => {
  it('is rolled back before the next job touches the connection', async () => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    // The first write stalls in the middle of its transaction, after its rows went in.
    const release = h.bridge.holdNext((q) => q.startsWith('INSERT INTO channel_state'))
    const first = h.cache.upsertMessages('c1', [message(1), message(2)])
    await vi.advanceTimersByTimeAsync(4000)
    await first
    const second = h.cache.upsertMessages('c2', [message(3, { id: 'm-3', channel_id: 'c2' })])
    await vi.advanceTimersByTimeAsync(100)
    release()
    await vi.advanceTimersByTimeAsync(100)
    await second
    vi.useRealTimers()
    const db = h.bridge.inspect()
    const rows = db.prepare('SELECT id, channel_id FROM messages ORDER BY id').all()
    db.close()
    expect(rows).toEqual([{ id: 'm-3', channel_id: 'c2' }])
    expect(warned('within a transaction')).toBe(false)
    const sent = h.bridge.calls.map((c) => String(c.args.query ?? ''))
    const rollback = sent.indexOf('ROLLBACK')
    expect(rollback).toBeGreaterThan(0)
    const lastBegin = sent.map((q) => q.startsWith('BEGIN IMMEDIATE')).lastIndexOf(true)
    expect(lastBegin).toBeGreaterThan(rollback)
  })

  it('lets the next job answer its real result once the slow body finishes', async () => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    await h.cache.upsertMessages('c1', [message(1)])
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    const release = h.bridge.holdNext((q) => q.startsWith('SELECT oldest_seq'))
    const slow = h.cache.loadChannelState('c1')
    await vi.advanceTimersByTimeAsync(4000)
    await expect(slow).resolves.toBeNull()
    const next = h.cache.loadNewestPage('c1')
    await vi.advanceTimersByTimeAsync(1000)
    release()
    await vi.advanceTimersByTimeAsync(0)
    await expect(next).resolves.toMatchObject({ messages: [{ id: 'm-1' }] })
  })

  it('turns the cache off when its body never finishes, so later jobs answer at once', async () => {
    await h.cache.openCache('user-a')
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.bridge.holdNext(() => true)
    const hung = h.cache.loadChannelState('c1')
    const next = h.cache.loadOlderPage('c1', 5)
    await vi.advanceTimersByTimeAsync(8000)
    await expect(hung).resolves.toBeNull()
    await expect(next).resolves.toEqual([])
    expect(h.cache.isCacheDisabled()).toBe(true)
    const before = h.bridge.calls.length
    await expect(h.cache.loadChannelState('c1')).resolves.toBeNull()
    expect(h.bridge.calls.length).toBe(before)
  })
})

describe('opening', () => {
  it('clears the data of another user or service, once', async () => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    await h.cache.upsertMessages('c1', [message(1)])
    await h.files.putFolders('c1', [{ id: 'f1', team_id: 'team-1', channel_id: 'c1', name: 'F', created_at: '', updated_at: '' }])
    await h.boards.putBoardList('team-1', [{ id: 'b1' }])
    await h.dispose(false)

    const cases: Array<[string, string, boolean, number]> = [
      ['user-a', 'https://api.halvoren.test', false, 1],
      ['user-b', 'https://api.halvoren.test', true, 0],
      ['user-b', 'https://api.halvoren.test', false, 0],
      ['user-b', 'https://other.test', true, 0],
    ]
    for (const [user, apiBase, wiped, kept] of cases) {
      h = await freshCache(h.directory)
      h.environment.configureCache({ apiBase })
      await h.cache.openCache(user)
      expect([user, apiBase, h.cache.wasWipedForIdentity()]).toEqual([user, apiBase, wiped])
      expect((await h.cache.loadNewestPage('c1')).messages).toHaveLength(kept)
      expect((await h.files.listCachedFolders('c1')).folders).toHaveLength(kept)
      await h.dispose(false)
    }
    h = await freshCache(h.directory)
  })

  it('moves an unreadable database file aside and starts a new one', async () => {
    const directory = mkdtempSync(join(tmpdir(), 'halvoren-cache-'))
    writeFileSync(join(directory, 'halvoren_cache.db'), Buffer.alloc(8192, 0x5a))
    await h.dispose()
    h = await freshCache(directory)
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    expect(h.cache.isCacheDisabled()).toBe(false)
    expect(warned('[messageCache] open failed, recreating')).toBe(true)
    expect(readdirSync(directory).some((name) => name.startsWith('halvoren_cache.db.unreadable-'))).toBe(true)
    await h.cache.upsertMessages('c1', [message(1)])
    expect((await h.cache.loadNewestPage('c1')).messages).toHaveLength(1)
  })

  it('is recreated once after a failed upgrade, then turned off, then re-opened at most twice', async () => {
    h.bridge.failWhen((q) => q.startsWith('ALTER TABLE'))
    await h.cache.openCache('user-a')
    expect(warned('[messageCache] open failed, recreating')).toBe(true)
    expect(warned('[messageCache] disabled')).toBe(true)
    expect(h.cache.isCacheDisabled()).toBe(true)
    await h.cache.reopenCache()
    expect(h.cache.isCacheDisabled()).toBe(true)
    h.bridge.clearFailures()
    await h.cache.reopenCache()
    expect(h.cache.isCacheDisabled()).toBe(false)
    expect(existsSync(join(h.directory, 'halvoren_cache.db'))).toBe(true)
  })

  it('gives up after 15 s and turns the cache off', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.bridge.holdNext((q) => q === 'PRAGMA user_version')
    const opening = h.cache.openCache('user-a')
    const read = h.cache.loadChannelState('c1')
    await vi.advanceTimersByTimeAsync(15000)
    await opening
    expect(warned('[messageCache] open timed out after 15000ms')).toBe(true)
    expect(h.cache.isCacheDisabled()).toBe(true)
    await expect(read).resolves.toBeNull()
  })

  it('only ever names its own database and never attaches another', async () => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    await h.cache.upsertMessages('c1', [message(1, { content: "'); ATTACH DATABASE '/tmp/x' AS x; --" })])
    await h.cache.wipeAll()
    await h.cache.closeCache()
    for (const call of h.bridge.calls) {
      expect(call.args.db).toBe('sqlite:halvoren_cache.db')
      expect(String(call.args.query ?? '')).not.toMatch(/ATTACH\s+DATABASE/i)
    }
  })
})

describe('the queue', () => {
  it('runs at most eight high-lane jobs in a row before an older normal job', async () => {
    await h.cache.openCache('user-a')
    const order: string[] = []
    let open!: () => void
    const gate = new Promise<void>((resolve) => (open = resolve))
    const jobs = [h.queue.enqueue('normal', () => gate, undefined)]
    jobs.push(h.queue.enqueue('normal', async () => void order.push('write'), undefined))
    for (let i = 1; i <= 9; i++) jobs.push(h.queue.enqueue('high', async () => void order.push(`read ${i}`), undefined))
    open()
    await Promise.all(jobs)
    expect(order).toEqual(['read 1', 'read 2', 'read 3', 'read 4', 'read 5', 'read 6', 'read 7', 'read 8', 'write', 'read 9'])
  })

  it('answers a read asked for behind a waiting wipe from the wiped tables', async () => {
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    await h.cache.upsertMessages('c1', [message(1)])
    let open!: () => void
    const gate = new Promise<void>((resolve) => (open = resolve))
    const busy = h.queue.enqueue('normal', () => gate, undefined)
    const wipe = h.cache.wipeAll()
    const read = h.cache.loadNewestPage('c1')
    open()
    await Promise.all([busy, wipe])
    expect(await read).toEqual({ messages: [], state: null })
  })
})
