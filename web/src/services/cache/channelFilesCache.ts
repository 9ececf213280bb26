// Cached file listings and folders of a channel.
import { enqueue } from './cacheQueue'
import { currentCacheTeam } from './cacheStatus'
import { ensureChannelState } from './channelState'
import type { Row, SqlValue, StatementItem } from './sqliteDriver'
import { chunk, marks, rowMarks } from './sqlBatches'

export const FILE_PAGE_SIZE = 50
export const FILES_KEPT_PER_CHANNEL = 1000
const ROWS_PER_FILE_INSERT = Math.floor(999 / 14)
const IDS_PER_FILE_DELETE = 998

export interface CachedFileItem {
  id: string
  message_id: string
  position: number
  seq: number
  sender_id: string
  sender_name: string
  file_name: string
  file_size: number
  file_mime_type: string
  file_url: string
  created_at: string
  file_thumbnail_url?: string
  folder_id?: string
}

export interface CachedFolder {
  id: string
  team_id: string
  channel_id: string
  name: string
  file_count: number
  created_at: string
  updated_at: string
}

export interface FileListOptions {
  limit?: number
  /** null: files in no folder; a folder id: that folder's files; absent: all files. */
  folderId?: string | null
  beforeSeq?: number
}

const FILE_MESSAGE = "m.file_url IS NOT NULL AND m.file_url <> ''"
const META_MESSAGE_IDS = 'SELECT COALESCE(message_id, id) FROM file_meta WHERE channel_id = ?'

function armFilters(seqColumn: string, options: FileListOptions): { sql: string; values: SqlValue[] } {
  let sql = ''
  const values: SqlValue[] = []
  if (options.beforeSeq !== undefined) {
    sql += ` AND ${seqColumn} < ?`
    values.push(options.beforeSeq)
  }
  if (options.folderId === null) sql += ' AND fo.id IS NULL'
  else if (options.folderId !== undefined) {
    sql += ' AND fo.id = ?'
    values.push(options.folderId)
  }
  return { sql, values }
}

const text = (v: unknown) => (typeof v === 'string' ? v : '')
const num = (v: unknown) => (typeof v === 'number' ? v : 0)

function fileFromRow(row: Row): CachedFileItem {
  const item: CachedFileItem = {
    id: text(row.id),
    message_id: text(row.message_id) || text(row.id),
    position: num(row.position),
    seq: num(row.seq),
    sender_id: text(row.sender_id),
    sender_name: text(row.sender_name),
    file_name: text(row.file_name),
    file_size: num(row.file_size),
    file_mime_type: text(row.file_mime_type),
    file_url: text(row.file_url),
    created_at: text(row.created_at),
  }
  if (text(row.file_thumbnail_url)) item.file_thumbnail_url = text(row.file_thumbnail_url)
  if (text(row.folder_id)) item.folder_id = text(row.folder_id)
  return item
}

export function listCachedFiles(
  channelId: string,
  options: FileListOptions = {},
): Promise<{ files: CachedFileItem[]; has_more: boolean }> {
  const limit = options.limit ?? FILE_PAGE_SIZE
  const meta = armFilters('f.seq', options)
  const plain = armFilters('m.seq', options)
  const sql = `
    SELECT * FROM (
      SELECT f.id, COALESCE(f.message_id, f.id) AS message_id, COALESCE(f.position, 0) AS position, f.seq,
        f.sender_id, f.sender_name, f.file_name, f.file_size, f.file_mime_type, f.file_url,
        f.file_thumbnail_url, f.created_at, fo.id AS folder_id
      FROM file_meta f
      LEFT JOIN message_folder mf ON mf.message_id = COALESCE(f.message_id, f.id)
      LEFT JOIN folders fo ON fo.id = mf.folder_id
      WHERE f.channel_id = ?${meta.sql}
      ORDER BY f.seq DESC LIMIT ?)
    UNION ALL
    SELECT * FROM (
      SELECT m.id, m.id AS message_id, 0 AS position, m.seq, m.sender_id, m.sender_name, m.file_name,
        m.file_size, m.file_mime_type, m.file_url, m.file_thumbnail_url, m.created_at, fo.id AS folder_id
      FROM messages m
      LEFT JOIN message_folder mf ON mf.message_id = m.id
      LEFT JOIN folders fo ON fo.id = mf.folder_id
      WHERE m.channel_id = ? AND ${FILE_MESSAGE} AND m.id NOT IN (${META_MESSAGE_IDS})${plain.sql}
      ORDER BY m.seq DESC LIMIT ?)
    ORDER BY seq DESC LIMIT ?`
  const values = [channelId, ...meta.values, limit + 1, channelId, channelId, ...plain.values, limit + 1, limit + 1]
  return enqueue(
    'high',
    async (conn, guard) => {
      const { values: rows } = await conn.query(sql, values, guard)
      return { files: rows.slice(0, limit).map(fileFromRow), has_more: rows.length > limit }
    },
    { files: [], has_more: false },
  )
}

export function listCachedFolders(channelId: string): Promise<{ folders: CachedFolder[]; unorganized_count: number }> {
  const foldersSql = `
    SELECT fo.id, fo.team_id, fo.channel_id, fo.name, fo.created_at, fo.updated_at,
      (SELECT COUNT(*) FROM message_folder mf WHERE mf.channel_id = ? AND mf.folder_id = fo.id AND (
        mf.message_id IN (${META_MESSAGE_IDS})
        OR EXISTS (SELECT 1 FROM messages m WHERE m.channel_id = ? AND m.id = mf.message_id AND ${FILE_MESSAGE})
      )) AS file_count
    FROM folders fo WHERE fo.channel_id = ? ORDER BY fo.name`
  const unorganizedSql = `
    SELECT
      (SELECT COUNT(*) FROM file_meta f
        LEFT JOIN message_folder mf ON mf.message_id = COALESCE(f.message_id, f.id)
        LEFT JOIN folders fo ON fo.id = mf.folder_id
        WHERE f.channel_id = ? AND fo.id IS NULL)
      + (SELECT COUNT(*) FROM messages m
        LEFT JOIN message_folder mf ON mf.message_id = m.id
        LEFT JOIN folders fo ON fo.id = mf.folder_id
        WHERE m.channel_id = ? AND ${FILE_MESSAGE} AND m.id NOT IN (${META_MESSAGE_IDS}) AND fo.id IS NULL) AS n`
  return enqueue(
    'high',
    async (conn, guard) => {
      const { values: rows } = await conn.query(foldersSql, [channelId, channelId, channelId, channelId], guard)
      const { values: count } = await conn.query(unorganizedSql, [channelId, channelId, channelId], guard)
      return {
        folders: rows.map((row) => ({
          id: text(row.id),
          team_id: text(row.team_id),
          channel_id: text(row.channel_id),
          name: text(row.name),
          file_count: num(row.file_count),
          created_at: text(row.created_at),
          updated_at: text(row.updated_at),
        })),
        unorganized_count: num(count[0]?.n),
      }
    },
    { folders: [] as CachedFolder[], unorganized_count: 0 },
  )
}

/** A write that creates per-channel rows, filed under the team current when it was asked for. */
async function teamWrite(
  channelId: string,
  teamId: string | null,
  build: (teamId: string, now: number) => StatementItem[],
): Promise<void> {
  if (!teamId) return
  await enqueue(
    'normal',
    async (conn, guard) => {
      const now = Date.now()
      await conn.executeSet([ensureChannelState(channelId, teamId, now), ...build(teamId, now)], true, guard)
    },
    undefined,
  )
}

export function putFolders(
  channelId: string,
  folders: Array<Omit<CachedFolder, 'file_count'>>,
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  return teamWrite(channelId, teamId, (team, now) => [
    { statement: 'DELETE FROM folders WHERE channel_id = ?', values: [channelId] },
    ...chunk(folders, ROWS_PER_FILE_INSERT).map((part) => ({
      statement: `INSERT OR REPLACE INTO folders (id, channel_id, team_id, name, created_at, updated_at, cached_at)
        VALUES ${rowMarks(part.length, 7)}`,
      values: part.flatMap((f) => [f.id, channelId, f.team_id || team, f.name, f.created_at ?? null, f.updated_at ?? null, now]),
    })),
  ])
}

export type FileItemInput = Omit<CachedFileItem, 'message_id' | 'position'> & {
  message_id?: string
  position?: number
  folder_id?: string | null
}

function storeFiles(channelId: string, items: FileItemInput[], now: number): StatementItem[] {
  const out: StatementItem[] = []
  for (const part of chunk(items, ROWS_PER_FILE_INSERT)) {
    out.push({
      statement: `INSERT OR REPLACE INTO file_meta (id, channel_id, seq, sender_id, sender_name, file_name, file_size,
        file_mime_type, file_url, file_thumbnail_url, created_at, message_id, position, cached_at)
        VALUES ${rowMarks(part.length, 14)}`,
      values: part.flatMap((f) => [
        f.id, channelId, f.seq, f.sender_id ?? null, f.sender_name ?? null, f.file_name ?? null, f.file_size ?? null,
        f.file_mime_type ?? null, f.file_url ?? null, f.file_thumbnail_url || null, f.created_at ?? null,
        f.message_id || f.id, f.position ?? 0, now,
      ]),
    })
    out.push({
      statement: `INSERT OR REPLACE INTO message_folder (message_id, channel_id, folder_id, updated_at)
        VALUES ${rowMarks(part.length, 4)}`,
      values: part.flatMap((f) => [f.message_id || f.id, channelId, f.folder_id || null, now]),
    })
  }
  out.push(
    {
      statement: `DELETE FROM file_meta WHERE channel_id = ? AND id NOT IN
        (SELECT id FROM file_meta WHERE channel_id = ? ORDER BY seq DESC LIMIT ${FILES_KEPT_PER_CHANNEL})`,
      values: [channelId, channelId],
    },
    {
      statement: `DELETE FROM message_folder WHERE channel_id = ? AND message_id NOT IN (${META_MESSAGE_IDS})
        AND message_id NOT IN (SELECT m.id FROM messages m WHERE m.channel_id = ? AND ${FILE_MESSAGE})`,
      values: [channelId, channelId, channelId],
    },
  )
  return out
}

export function putFiles(
  channelId: string,
  items: FileItemInput[],
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  if (items.length === 0) return Promise.resolve()
  return teamWrite(channelId, teamId, (_team, now) => storeFiles(channelId, items, now))
}

/** A fresh listing from the service: files of its seq range that it no longer lists are removed. */
export function replaceFilesRange(
  channelId: string,
  items: FileItemInput[],
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  const seqs = items.map((f) => f.seq).filter((s): s is number => typeof s === 'number' && Number.isFinite(s))
  if (seqs.length === 0) return putFiles(channelId, items, teamId)
  const low = Math.min(...seqs)
  const high = Math.max(...seqs)
  const kept = JSON.stringify([...new Set(items.map((f) => f.message_id || f.id))])
  return teamWrite(channelId, teamId, (_team, now) => [
    {
      statement: `DELETE FROM file_meta WHERE channel_id = ? AND seq BETWEEN ? AND ?
        AND COALESCE(message_id, id) NOT IN (SELECT value FROM json_each(?))`,
      values: [channelId, low, high, kept],
    },
    {
      statement: `DELETE FROM messages AS m WHERE m.channel_id = ? AND m.seq BETWEEN ? AND ? AND ${FILE_MESSAGE}
        AND m.id NOT IN (SELECT value FROM json_each(?))`,
      values: [channelId, low, high, kept],
    },
    ...storeFiles(channelId, items, now),
  ])
}

export async function removeFiles(channelId: string, messageIds: string[]): Promise<void> {
  const ids = [...new Set(messageIds.filter((id) => typeof id === 'string' && id))]
  if (ids.length === 0) return
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.executeSet(
        chunk(ids, IDS_PER_FILE_DELETE).flatMap((part) => [
          {
            statement: `DELETE FROM file_meta WHERE channel_id = ? AND COALESCE(message_id, id) IN (${marks(part.length)})`,
            values: [channelId, ...part],
          },
          {
            statement: `DELETE FROM message_folder WHERE channel_id = ? AND message_id IN (${marks(part.length)})`,
            values: [channelId, ...part],
          },
        ]),
        true,
        guard,
      ),
    undefined,
  )
}

export async function setMessageFolder(channelId: string, messageId: string, folderId: string | null): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.run(
        'INSERT OR REPLACE INTO message_folder (message_id, channel_id, folder_id, updated_at) VALUES (?, ?, ?, ?)',
        [messageId, channelId, folderId, Date.now()],
        true,
        guard,
      ),
    undefined,
  )
}

export async function deleteFolder(channelId: string, folderId: string): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.executeSet(
        [
          { statement: 'DELETE FROM folders WHERE id = ? AND channel_id = ?', values: [folderId, channelId] },
          {
            statement: 'UPDATE message_folder SET folder_id = NULL, updated_at = ? WHERE folder_id = ?',
            values: [Date.now(), folderId],
          },
        ],
        true,
        guard,
      ),
    undefined,
  )
}
