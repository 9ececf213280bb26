import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { freshCache, message, type CacheHarness } from './testing/cacheHarness'

let h: CacheHarness

const TABLES = ['messages', 'channel_state', 'file_cache', 'folders', 'message_folder', 'file_meta', 'board_list', 'board_doc']

/** Two teams, each with a chat channel and a channel that only has files and folders. */
async function seed(): Promise<void> {
  for (const team of ['t1', 't2']) {
    h.cache.setCacheTeam(team)
    await h.cache.upsertMessages(`${team}-chat`, [message(1, { id: `${team}-m1`, content: `secret of ${team}` })])
    await h.files.putFolders(`${team}-files`, [
      { id: `${team}-folder`, team_id: team, channel_id: `${team}-files`, name: 'Plans', created_at: '', updated_at: '' },
    ])
    await h.files.putFiles(`${team}-files`, [
      { id: `${team}-f1`, seq: 1, sender_id: 'u1', sender_name: 'A', file_name: `${team}.pdf`, file_size: 1, file_mime_type: 'application/pdf', file_url: `https://f/${team}.pdf`, created_at: '', folder_id: `${team}-folder` },
    ])
    await h.boards.putBoardList(team, [{ id: `${team}-b` }])
    await h.boards.putBoardDoc({ id: `${team}-b`, team_id: team, archived_columns: [] })
  }
  const db = h.bridge.inspect()
  db.prepare(
    "INSERT INTO file_cache (url, path, uri, downloaded_at, last_accessed_at) VALUES ('https://f/t1.pdf', 'a', 'b', 1, 1)",
  ).run()
  db.close()
}

/** Every cell of every table that mentions `marker`, as "table:column". */
function traces(marker: string): string[] {
  const db = h.bridge.inspect()
  const found: string[] = []
  for (const table of TABLES) {
    for (const row of db.prepare(`SELECT * FROM ${table}`).all() as Array<Record<string, unknown>>) {
      for (const [column, value] of Object.entries(row)) {
        if (typeof value === 'string' && value.includes(marker)) found.push(`${table}:${column}`)
      }
    }
  }
  db.close()
  return [...new Set(found)]
}

beforeEach(async () => {
  h = await freshCache()
  await h.cache.openCache('user-a')
  await seed()
})

afterEach(() => h.dispose())

describe('wipes', () => {
  const chatAndBoardsOfT1 = [
    'board_doc:board', 'board_doc:id', 'board_doc:team_id', 'board_list:boards', 'board_list:team_id',
    'channel_state:channel_id', 'channel_state:team_id', 'file_cache:url', 'messages:channel_id',
    'messages:content', 'messages:id',
  ]
  // The download index belongs to the download cache, which clears it itself at sign-out.
  it.each([
    ['wipeAll', () => h.cache.wipeAll(), ['file_cache:url'], false],
    ['wipeTeam t1', () => h.cache.wipeTeam('t1'), ['file_cache:url'], true],
    ['forgetChannel t1-files', () => h.cache.forgetChannel('t1-files'), chatAndBoardsOfT1, true],
  ])('%s leaves nothing of what it removes', async (_name, wipe, t1After, t2Kept) => {
    const t2Before = traces('t2')
    await wipe()
    expect(traces('t1').sort()).toEqual([...t1After].sort())
    expect(traces('t2')).toEqual(t2Kept ? t2Before : [])
  })

  it('leaves no message, file, folder or board of the user after sign-out', async () => {
    await h.cache.wipeAll()
    const db = h.bridge.inspect()
    const counts = TABLES.filter((t) => t !== 'file_cache').map((t) => [t, (db.prepare(`SELECT COUNT(*) n FROM ${t}`).get() as { n: number }).n])
    const meta = db.prepare('SELECT key FROM meta ORDER BY key').all()
    db.close()
    expect(counts).toEqual(TABLES.filter((t) => t !== 'file_cache').map((t) => [t, 0]))
    // Only the stamp of whose cache this is stays, so the next sign-in of another user is told apart.
    expect(meta).toEqual([{ key: 'api_base' }, { key: 'user_id' }])
  })
})
