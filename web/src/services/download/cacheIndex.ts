// The file cache's rows in the local cache database; every statement goes through the cache queue and
// answers its default when the database cannot.
import { enqueue } from '@/services/cache/cacheQueue'
import type { Row, SqlValue, StatementItem } from '@/services/cache/sqliteDriver'
import { FILE_CACHE_COLUMNS, rowValues, type CacheEntry } from './cacheEntries'

export const KEYS_PER_STATEMENT = 400

function chunks<T>(items: T[], size: number): T[][] {
  const out: T[][] = []
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size))
  return out
}

const marks = (count: number) => Array(count).fill('?').join(',')

/** Sum of sizes, or null when the index cannot be read. */
export function indexedBytes(): Promise<number | null> {
  return enqueue('normal', async (conn, guard) => {
    const { values } = await conn.query('SELECT COALESCE(SUM(size), 0) AS total FROM file_cache', [], guard)
    return Number(values[0]?.total ?? 0)
  }, null)
}

export function rowOf(key: string): Promise<Row | null> {
  return enqueue('high', async (conn, guard) => (await conn.query('SELECT * FROM file_cache WHERE url = ?', [key], guard)).values[0] ?? null, null)
}

export function rowsOf(keys: string[]): Promise<Row[]> {
  return enqueue('normal', async (conn, guard) => {
    const rows: Row[] = []
    for (const part of chunks(keys, KEYS_PER_STATEMENT)) {
      rows.push(...(await conn.query(`SELECT * FROM file_cache WHERE url IN (${marks(part.length)})`, part, guard)).values)
    }
    return rows
  }, [])
}

export function writeRow(entry: CacheEntry): Promise<boolean> {
  const sql = `INSERT OR REPLACE INTO file_cache (${FILE_CACHE_COLUMNS.join(', ')}) VALUES (${marks(FILE_CACHE_COLUMNS.length)})`
  return enqueue('normal', async (conn, guard) => {
    await conn.run(sql, rowValues(entry), false, guard)
    return true
  }, false)
}

export function writeRows(entries: CacheEntry[]): Promise<boolean> {
  const sql = `INSERT OR REPLACE INTO file_cache (${FILE_CACHE_COLUMNS.join(', ')}) VALUES (${marks(FILE_CACHE_COLUMNS.length)})`
  return enqueue('normal', async (conn, guard) => {
    await conn.executeSet(entries.map((entry) => ({ statement: sql, values: rowValues(entry) })), true, guard)
    return true
  }, false)
}

export function deleteRows(keys: string[]): Promise<boolean> {
  if (keys.length === 0) return Promise.resolve(true)
  return enqueue('normal', async (conn, guard) => {
    const set: StatementItem[] = chunks(keys, KEYS_PER_STATEMENT).map((part) => ({
      statement: `DELETE FROM file_cache WHERE url IN (${marks(part.length)})`,
      values: part,
    }))
    await conn.executeSet(set, true, guard)
    return true
  }, false)
}

export function touchRows(keys: string[], at: number): Promise<boolean> {
  if (keys.length === 0) return Promise.resolve(true)
  return enqueue('normal', async (conn, guard) => {
    const set: StatementItem[] = chunks(keys, KEYS_PER_STATEMENT).map((part) => ({
      statement: `UPDATE file_cache SET last_accessed_at = ? WHERE url IN (${marks(part.length)})`,
      values: [at as SqlValue, ...part],
    }))
    await conn.executeSet(set, false, guard)
    return true
  }, false)
}

export interface IndexedFile {
  url: string
  path: string
  size: number
  lastAccessedAt: number
}

const indexedFile = (row: Row): IndexedFile => ({
  url: String(row.url ?? ''),
  path: String(row.path ?? ''),
  size: Number(row.size) || 0,
  lastAccessedAt: Number(row.last_accessed_at) || 0,
})

export function rowsAccessedBefore(before: number): Promise<IndexedFile[] | null> {
  return enqueue('normal', async (conn, guard) => {
    const { values } = await conn.query('SELECT url, path, size, last_accessed_at FROM file_cache WHERE last_accessed_at < ?', [before], guard)
    return values.map(indexedFile)
  }, null)
}

export function rowsByAccess(): Promise<IndexedFile[] | null> {
  return enqueue('normal', async (conn, guard) => {
    const { values } = await conn.query('SELECT url, path, size, last_accessed_at FROM file_cache ORDER BY last_accessed_at ASC', [], guard)
    return values.map(indexedFile)
  }, null)
}

export function allRows(): Promise<Row[] | null> {
  return enqueue('normal', async (conn, guard) => (await conn.query('SELECT * FROM file_cache ORDER BY downloaded_at DESC', [], guard)).values, null)
}

export function allPaths(): Promise<string[] | null> {
  return enqueue('normal', async (conn, guard) => (await conn.query('SELECT path FROM file_cache', [], guard)).values.map((row) => String(row.path ?? '')), null)
}

export function deleteAllRows(): Promise<boolean> {
  return enqueue('normal', async (conn, guard) => {
    await conn.run('DELETE FROM file_cache', [], false, guard)
    return true
  }, false)
}
