// Keeping the cache within bounds: files unused for 30 days, the size cap, and files no row names.
import { fileNameOf, CACHE_DIR } from './cacheNaming'
import { allPaths, deleteRows, rowsAccessedBefore, rowsByAccess, type IndexedFile } from './cacheIndex'
import { deleteFiles } from './batchRemoval'
import { emitChange, flushAccessTimes, indexReady, state, store } from './downloadCore'
import { downloadEnvironment } from './downloadEnvironment'
import { cacheCap, TTL_MS } from './downloadPolicy'

export const MAINTENANCE_INTERVAL_MS = 30 * 60 * 1000
export const EVICTION_TARGET = 0.8
export const RECENT_SPARED_MS = 60000

const maintenance = {
  lastStart: null as number | null,
  run: null as Promise<void> | null,
  orphanSweepDone: false,
}

/** Rows and files together: the rows first in one transaction, then the files. */
async function dropFiles(files: IndexedFile[]): Promise<number> {
  if (files.length === 0) return 0
  let freed = 0
  for (const file of files) {
    freed += file.size
    state.memory.delete(file.url)
    state.pendingAccess.delete(file.url)
  }
  await deleteRows(files.map((file) => file.url))
  if (state.usage !== null) state.usage = Math.max(0, state.usage - freed)
  await deleteFiles(files.map((file) => file.path))
  for (const file of files) emitChange(file.url, null)
  return freed
}

export async function sweepExpired(): Promise<number> {
  await flushAccessTimes()
  const rows = await rowsAccessedBefore(downloadEnvironment().now() - TTL_MS)
  return rows ? dropFiles(rows) : 0
}

export async function evictToCap(): Promise<number> {
  const cap = await cacheCap()
  if (state.usage === null || state.usage <= cap) return 0
  await flushAccessTimes()
  const rows = await rowsByAccess()
  if (!rows) return 0
  const target = cap * EVICTION_TARGET
  const spareFrom = downloadEnvironment().now() - RECENT_SPARED_MS
  let usage = state.usage
  const victims: IndexedFile[] = []
  for (const row of rows) {
    if (usage <= target) break
    const accessed = Math.max(row.lastAccessedAt, state.memory.get(row.url)?.lastAccessedAt ?? 0)
    if (accessed >= spareFrom) continue
    victims.push(row)
    usage -= row.size
  }
  return dropFiles(victims)
}

export async function sweepOrphans(): Promise<void> {
  if (maintenance.orphanSweepDone) return
  maintenance.orphanSweepDone = true
  const s = await store()
  let names: string[]
  try {
    names = await s.readdir(CACHE_DIR)
  } catch {
    return
  }
  if (names.length === 0) return
  const paths = await allPaths()
  if (paths === null) return
  if (paths.length === 0 && !downloadEnvironment().wasWipedForIdentity()) {
    console.info(`[downloads] orphan sweep skipped: the index has no rows but ${names.length} files are on disk`)
    return
  }
  const named = new Set(paths.map(fileNameOf))
  const orphans = names.filter((name) => !named.has(name) && !state.writing.has(name))
  await deleteFiles(orphans.map((name) => `${CACHE_DIR}/${name}`))
  if (orphans.length) console.info(`[downloads] orphan sweep deleted ${orphans.length} of ${names.length} files`)
}

export function runMaintenance(options: { force?: boolean } = {}): Promise<void> {
  if (maintenance.run) return maintenance.run
  const now = downloadEnvironment().now()
  if (!options.force && maintenance.lastStart !== null && now - maintenance.lastStart < MAINTENANCE_INTERVAL_MS) {
    return Promise.resolve()
  }
  maintenance.lastStart = now
  maintenance.run = (async () => {
    if (!(await indexReady())) return
    await sweepExpired()
    await evictToCap()
    await sweepOrphans()
  })()
    .catch((error) => console.warn('[downloads] maintenance failed', error))
    .finally(() => (maintenance.run = null))
  return maintenance.run
}
