import Database from 'better-sqlite3'
import { mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { afterEach, describe, expect, it } from 'vitest'
import { FULL_CREATION, MESSAGE_COLUMNS } from './schema'
import { freshCache, TEST_API_BASE, type CacheHarness } from './testing/cacheHarness'
import { CACHE_UPGRADES } from './upgrades'

let h: CacheHarness | null = null
afterEach(async () => {
  await h?.dispose()
  h = null
})

/** A database as an older build left it: steps up to `version`, with one row in each table it had. */
function databaseAtVersion(version: number): string {
  const directory = mkdtempSync(join(tmpdir(), 'halvoren-cache-'))
  const db = new Database(join(directory, 'halvoren_cache.db'))
  for (const step of CACHE_UPGRADES.filter((s) => s.toVersion <= version)) {
    for (const statement of step.statements) db.exec(statement)
  }
  db.pragma(`user_version = ${version}`)
  if (version >= 1) {
    db.prepare("INSERT INTO meta (key, value) VALUES ('user_id', 'user-a'), ('api_base', ?)").run(TEST_API_BASE)
    db.prepare(
      `INSERT INTO messages (id, channel_id, seq, sender_id, sender_name, content, created_at, cached_at)
       VALUES ('m-1', 'c1', 1, 'u1', 'Ana', 'kept across upgrades', '2026-01-01T00:00:00Z', 1)`,
    ).run()
    db.prepare(
      "INSERT INTO channel_state (channel_id, team_id, oldest_seq, newest_seq, has_more_history, updated_at) VALUES ('c1', 'team-1', 1, 1, 0, 1)",
    ).run()
  }
  if (version >= 5) {
    db.prepare(
      `INSERT INTO file_meta (id, channel_id, seq, file_name, file_url, cached_at)
       VALUES ('f-1', 'c1', 1, 'old.pdf', 'https://files.test/old.pdf', 1)`,
    ).run()
  }
  if (version >= 15) db.prepare("INSERT INTO board_list (team_id, boards, cached_at) VALUES ('team-1', '[{\"id\":\"b1\"}]', 1)").run()
  db.close()
  return directory
}

function inspect(harness: CacheHarness) {
  const db = harness.bridge.inspect()
  const result = {
    version: db.pragma('user_version', { simple: true }),
    messageColumns: (db.prepare('PRAGMA table_info(messages)').all() as Array<{ name: string }>).map((c) => c.name),
    fileMetaColumns: (db.prepare('PRAGMA table_info(file_meta)').all() as Array<{ name: string }>).map((c) => c.name),
    names: (db.prepare('SELECT name FROM sqlite_master').all() as Array<{ name: string }>).map((r) => r.name),
  }
  db.close()
  return result
}

describe('schema upgrades', () => {
  const earlier = Array.from({ length: 18 }, (_, v) => v)

  it.each(earlier)('brings a database at version %i to 18 and keeps its data', async (version) => {
    h = await freshCache(databaseAtVersion(version))
    await h.cache.openCache('user-a')
    h.cache.setCacheTeam('team-1')
    const after = inspect(h)
    expect(after.version).toBe(18)
    expect([...after.messageColumns].sort()).toEqual([...MESSAGE_COLUMNS].sort())
    expect(after.fileMetaColumns).toContain('message_id')
    for (const [name] of FULL_CREATION) expect(after.names).toContain(name)
    expect(h.cache.wasWipedForIdentity()).toBe(version === 0)
    const page = await h.cache.loadNewestPage('c1')
    if (version >= 1) {
      expect(page.messages.map((m) => m.content)).toEqual(['kept across upgrades'])
      expect(page.state).toEqual({ oldestSeq: 1, newestSeq: 1, hasMoreHistory: false })
    }
    if (version >= 5) {
      const { files } = await h.files.listCachedFiles('c1')
      expect(files.map((f) => [f.id, f.message_id, f.file_name])).toEqual([['f-1', 'f-1', 'old.pdf']])
    }
    if (version >= 15) expect(await h.boards.getBoardList('team-1')).toEqual([{ id: 'b1' }])
  })

  it('runs every step of a fresh database in one transaction', async () => {
    h = await freshCache()
    await h.cache.openCache('user-a')
    const sent = h.bridge.statements
    const begin = sent.indexOf('BEGIN IMMEDIATE')
    const commit = sent.indexOf('COMMIT')
    expect(sent.slice(begin, commit).filter((q) => q.startsWith('ALTER TABLE messages'))).toHaveLength(16)
    expect(sent[commit - 1]).toBe('PRAGMA user_version = 18')
  })

  it('runs no step on a current database and leaves a newer one as it is', async () => {
    for (const version of [18, 19]) {
      const directory = databaseAtVersion(18)
      const db = new Database(join(directory, 'halvoren_cache.db'))
      db.pragma(`user_version = ${version}`)
      db.close()
      h = await freshCache(directory)
      await h.cache.openCache('user-a')
      expect(h.bridge.calls.some((c) => String(c.args.query).startsWith('ALTER TABLE'))).toBe(false)
      expect(inspect(h).version).toBe(version)
      await h.dispose()
      h = null
    }
  })

  it.each(['file_meta', 'board_doc', 'idx_messages_channel_seq'])('recreates a missing %s on the next open', async (name) => {
    const directory = databaseAtVersion(18)
    const db = new Database(join(directory, 'halvoren_cache.db'))
    db.exec(name.startsWith('idx_') ? `DROP INDEX ${name}` : `DROP TABLE ${name}`)
    db.close()
    h = await freshCache(directory)
    await h.cache.openCache('user-a')
    expect(inspect(h).names).toContain(name)
    expect((await h.cache.loadNewestPage('c1')).messages).toHaveLength(1)
  })
})
