import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import type { FileItemInput } from './channelFilesCache'
import { freshCache, message, type CacheHarness } from './testing/cacheHarness'

let h: CacheHarness

function file(seq: number, overrides: Partial<FileItemInput> = {}): FileItemInput {
  return {
    id: `f-${seq}`,
    seq,
    sender_id: 'u1',
    sender_name: 'Ana',
    file_name: `file-${seq}.pdf`,
    file_size: seq * 10,
    file_mime_type: 'application/pdf',
    file_url: `https://files.test/${seq}.pdf`,
    created_at: '2026-01-01T00:00:00Z',
    ...overrides,
  }
}

const folder = (id: string, name: string) => ({ id, team_id: 'team-1', channel_id: 'c1', name, created_at: 'x', updated_at: 'y' })

beforeEach(async () => {
  h = await freshCache()
  await h.cache.openCache('user-a')
  h.cache.setCacheTeam('team-1')
})

afterEach(() => h.dispose())

describe('channel file listings', () => {
  it('files an album under its message and counts it in that folder', async () => {
    await h.files.putFolders('c1', [folder('F', 'Plans'), folder('G', 'Art')])
    await h.files.putFiles('c1', [
      file(5, { id: 'att-1', message_id: 'm-5', position: 0, folder_id: 'F' }),
      file(5, { id: 'att-2', message_id: 'm-5', position: 1, folder_id: 'F' }),
      file(4),
    ])
    // A file message that the listing never named still shows, unfiled.
    await h.cache.upsertMessages('c1', [message(3, { file_url: 'https://files.test/3.png', file_name: 'three.png' })])

    const inF = await h.files.listCachedFiles('c1', { folderId: 'F' })
    expect(inF.files.map((f) => [f.id, f.message_id, f.position, f.folder_id])).toEqual([
      ['att-1', 'm-5', 0, 'F'],
      ['att-2', 'm-5', 1, 'F'],
    ])
    const unfiled = await h.files.listCachedFiles('c1', { folderId: null })
    expect(unfiled.files.map((f) => f.id)).toEqual(['f-4', 'm-3'])
    const { folders, unorganized_count } = await h.files.listCachedFolders('c1')
    expect(folders.map((f) => [f.name, f.file_count])).toEqual([
      ['Art', 0],
      ['Plans', 1],
    ])
    expect(unorganized_count).toBe(2)
  })

  it('pages by seq with one row beyond the page telling that more exist', async () => {
    await h.files.putFiles('c1', Array.from({ length: 7 }, (_, i) => file(i + 1)))
    const first = await h.files.listCachedFiles('c1', { limit: 3 })
    expect([first.files.map((f) => f.seq), first.has_more]).toEqual([[7, 6, 5], true])
    const last = await h.files.listCachedFiles('c1', { limit: 3, beforeSeq: 3 })
    expect([last.files.map((f) => f.seq), last.has_more]).toEqual([[2, 1], false])
    expect(last.files[0]).toEqual({
      id: 'f-2', message_id: 'f-2', position: 0, seq: 2, sender_id: 'u1', sender_name: 'Ana', file_name: 'file-2.pdf',
      file_size: 20, file_mime_type: 'application/pdf', file_url: 'https://files.test/2.pdf', created_at: '2026-01-01T00:00:00Z',
    })
  })

  it('keeps the newest 1000 file rows of a channel', async () => {
    await h.files.putFiles('c1', Array.from({ length: 1005 }, (_, i) => file(i + 1)))
    const db = h.bridge.inspect()
    expect(db.prepare('SELECT MIN(seq) lo, COUNT(*) n FROM file_meta').get()).toEqual({ lo: 6, n: 1000 })
    expect(db.prepare('SELECT COUNT(*) n FROM message_folder').get()).toEqual({ n: 1000 })
    db.close()
  })

  it('drops files of a fresh range that the service no longer lists', async () => {
    await h.files.putFiles('c1', [file(1), file(2), file(3), file(4)])
    await h.cache.upsertMessages('c1', [message(3, { file_url: 'https://files.test/m3.png' })])
    await h.files.replaceFilesRange('c1', [file(2), file(4)])
    expect((await h.files.listCachedFiles('c1')).files.map((f) => f.id)).toEqual(['f-4', 'f-2', 'f-1'])
  })

  it('removes files, moves them between folders and unfiles them when a folder goes', async () => {
    await h.files.putFolders('c1', [folder('F', 'Plans')])
    await h.files.putFiles('c1', [file(1), file(2), file(3)])
    await h.files.removeFiles('c1', ['f-1', '', 'f-1'])
    await h.files.setMessageFolder('c1', 'f-2', 'F')
    expect((await h.files.listCachedFiles('c1', { folderId: 'F' })).files.map((f) => f.id)).toEqual(['f-2'])
    await h.files.deleteFolder('c1', 'F')
    const all = await h.files.listCachedFiles('c1')
    expect(all.files.map((f) => [f.id, f.folder_id])).toEqual([
      ['f-3', undefined],
      ['f-2', undefined],
    ])
    expect(await h.files.listCachedFolders('c1')).toEqual({ folders: [], unorganized_count: 2 })
  })
})

describe('boards', () => {
  const current = { id: 'b1', team_id: 'team-1', archived_columns: [], columns: [{ archived_cards: [], cards: [{ assignees: [] }] }] }

  it.each([
    ['a current document', current, current],
    ['a document without archived columns', { id: 'b1', team_id: 'team-1', columns: [] }, null],
    ['a column without archived cards', { ...current, columns: [{ cards: [] }] }, null],
    ['a card without assignees', { ...current, columns: [{ archived_cards: [], cards: [{}] }] }, null],
  ])('reads %s back as stored or as null', async (_name, doc, expected) => {
    await h.boards.putBoardDoc(doc)
    expect(await h.boards.getBoardDoc('b1')).toEqual(expected)
  })

  it('stores board lists per team and deletes documents', async () => {
    await h.boards.putBoardList('team-1', [{ id: 'b1', name: 'Road map' }])
    await h.boards.putBoardDoc(current)
    await h.boards.deleteBoardDoc('b1')
    expect([await h.boards.getBoardList('team-1'), await h.boards.getBoardList('team-2'), await h.boards.getBoardDoc('b1')]).toEqual([
      [{ id: 'b1', name: 'Road map' }],
      null,
      null,
    ])
  })
})
