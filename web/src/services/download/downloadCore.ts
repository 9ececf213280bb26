// The cache's shared state: the store, the directory, the memory index, the index's readiness and
// usage, the listeners, and the steps every operation takes (look up, register, forget).
import { CACHE_DIR, cachePath, fileNameOf } from './cacheNaming'
import { entryFromRow, kindFor, type CacheEntry, type EntryOptions } from './cacheEntries'
import { deleteRows, indexedBytes, rowOf, touchRows, writeRow } from './cacheIndex'
import { downloadEnvironment } from './downloadEnvironment'
import type { DownloadProgressReport, FileStore } from './fileStore'

export const MEMORY_ENTRIES = 400
export const ACCESS_WRITE_DELAY_MS = 5000
export const FIRST_MAINTENANCE_MS = 5000

export interface CacheChange {
  url: string | null
  localSrc: string | null
}

export interface DownloadStats {
  failures: number
  lastError: string | null
  lastFailedUrl: string | null
  indexWriteFailures: number
  indexAvailable: boolean
}

export const state = {
  store: null as Promise<FileStore> | null,
  memory: new Map<string, CacheEntry>(),
  pendingAccess: new Set<string>(),
  accessTimer: null as ReturnType<typeof setTimeout> | null,
  /** Known bytes used per the index; null until computed (and again after a migration). */
  usage: null as number | null,
  indexUsable: false,
  indexCheck: null as Promise<boolean> | null,
  firstMaintenanceScheduled: false,
  directory: null as Promise<string> | null,
  directoryMade: null as Promise<void> | null,
  listing: null as Promise<Set<string> | null> | null,
  writeFailureLogged: false,
  stats: { failures: 0, lastError: null, lastFailedUrl: null, indexWriteFailures: 0 } as Omit<DownloadStats, 'indexAvailable'>,
  /** File names being written right now (downloads, adoptions): the orphan sweep leaves them alone. */
  writing: new Set<string>(),
  /** Bumped by a wipe: downloads that began before it must not register afterwards. */
  generation: 0,
}

const cacheListeners = new Set<(change: CacheChange) => void>()
const progressListeners = new Set<(report: DownloadProgressReport) => void>()
const readyHooks: Array<() => void> = []

/** Runs once per run when the index first opens (maintenance, migration). */
export function whenIndexFirstReady(hook: () => void): void {
  readyHooks.push(hook)
}

export function store(): Promise<FileStore> {
  state.store ??= downloadEnvironment().loadStore()
  state.store.catch(() => (state.store = null))
  return state.store
}

export function onCacheChange(listener: (change: CacheChange) => void): () => void {
  cacheListeners.add(listener)
  return () => cacheListeners.delete(listener)
}

export function onDownloadProgress(listener: (report: DownloadProgressReport) => void): () => void {
  progressListeners.add(listener)
  return () => progressListeners.delete(listener)
}

export function emitProgress(report: DownloadProgressReport): void {
  for (const listener of [...progressListeners]) listener(report)
}

export function emitChange(url: string | null, localSrc: string | null): void {
  for (const listener of [...cacheListeners]) {
    try {
      listener({ url, localSrc })
    } catch (error) {
      console.error('[downloads] listener failed', error)
    }
  }
}

export function directoryLocation(): Promise<string> {
  state.directory ??= store().then((s) => s.dirUri(CACHE_DIR))
  state.directory.catch(() => (state.directory = null))
  return state.directory
}

export function ensureDirectory(): Promise<void> {
  state.directoryMade ??= store().then((s) =>
    s.mkdir(CACHE_DIR).catch((error) => {
      if (!/exist/i.test(String(error instanceof Error ? error.message : error))) throw error
    }),
  )
  state.directoryMade.catch(() => (state.directoryMade = null))
  return state.directoryMade
}

/** The cache directory's file names, listed once per run and kept current here; null when unlistable. */
export function directoryListing(): Promise<Set<string> | null> {
  state.listing ??= store()
    .then((s) => s.readdir(CACHE_DIR))
    .then((names) => new Set(names))
    .catch((error) => {
      state.listing = null
      return store().then((s) => (s.isMissing(error) ? new Set<string>() : null)).catch(() => null)
    })
  return state.listing
}

export async function listed(fileName: string, present: boolean): Promise<void> {
  const listing = state.listing ? await state.listing : null
  if (!listing) return
  if (present) listing.add(fileName)
  else listing.delete(fileName)
}

export function indexReady(): Promise<boolean> {
  if (state.indexUsable) return Promise.resolve(true)
  state.indexCheck ??= indexedBytes().then((total) => {
    state.indexCheck = null
    if (total === null) return false
    state.indexUsable = true
    state.usage = total
    if (!state.firstMaintenanceScheduled) {
      state.firstMaintenanceScheduled = true
      for (const hook of readyHooks) hook()
    }
    return true
  })
  return state.indexCheck
}

function remember(entry: CacheEntry): void {
  state.memory.delete(entry.url)
  state.memory.set(entry.url, entry)
  while (state.memory.size > MEMORY_ENTRIES) state.memory.delete(state.memory.keys().next().value!)
}

export async function flushAccessTimes(): Promise<void> {
  if (state.accessTimer) clearTimeout(state.accessTimer)
  state.accessTimer = null
  const keys = [...state.pendingAccess]
  state.pendingAccess.clear()
  if (keys.length) await touchRows(keys, downloadEnvironment().now())
}

export function touchEntry(entry: CacheEntry): void {
  entry.lastAccessedAt = downloadEnvironment().now()
  state.pendingAccess.add(entry.url)
  state.accessTimer ??= setTimeout(() => void flushAccessTimes(), ACCESS_WRITE_DELAY_MS)
}

/** An entry built from a row, or null; its file must be in the directory listing. */
export async function entryForRow(row: Record<string, unknown>): Promise<CacheEntry | null> {
  const [s, directory] = await Promise.all([store(), directoryLocation()])
  return entryFromRow(row, directory, s.fileUri, s.toWebviewSrc)
}

export async function lookupCached(key: string): Promise<CacheEntry | null> {
  if (!downloadEnvironment().keepsFiles() || !key) return null
  const inMemory = state.memory.get(key)
  if (inMemory) {
    remember(inMemory)
    touchEntry(inMemory)
    return inMemory
  }
  if (!(await indexReady())) return null
  try {
    await directoryLocation()
  } catch {
    return null
  }
  const row = await rowOf(key)
  const entry = row ? await entryForRow(row) : null
  if (!entry) return null
  const listing = await directoryListing()
  if (!listing) return null
  if (!listing.has(fileNameOf(entry.path)!)) {
    await forgetEntry(entry)
    return null
  }
  remember(entry)
  touchEntry(entry)
  emitChange(entry.url, entry.localSrc)
  return entry
}

export async function registerEntry(key: string, path: string, size: number, options: EntryOptions): Promise<CacheEntry> {
  const [s, directory] = await Promise.all([store(), directoryLocation()])
  const now = downloadEnvironment().now()
  const fileName = fileNameOf(path)!
  const uri = s.fileUri(directory, fileName)
  const entry: CacheEntry = {
    url: key,
    path,
    uri,
    localSrc: s.toWebviewSrc(uri),
    name: options.name || 'file',
    mimeType: options.mimeType ?? '',
    size,
    kind: kindFor(options.mimeType, options.kind),
    downloadedAt: now,
    lastAccessedAt: now,
    messageId: options.messageId ?? null,
    thumbnailUrl: options.thumbnailUrl ?? null,
  }
  await listed(fileName, true)
  const replaced = state.memory.get(key)
  const wasUsable = state.indexUsable
  if (await writeRow(entry)) {
    if (state.usage !== null) state.usage = Math.max(0, state.usage + size - (replaced?.size ?? 0))
    state.stats.indexWriteFailures = 0
  } else if (wasUsable && !downloadEnvironment().isCacheDisabled()) {
    state.stats.indexWriteFailures++
    if (!state.writeFailureLogged) {
      state.writeFailureLogged = true
      console.warn('[downloads] cache index write failed; usage accounting is degraded', key)
    }
  }
  remember(entry)
  emitChange(entry.url, entry.localSrc)
  return entry
}

export async function deleteFile(path: string): Promise<void> {
  const fileName = fileNameOf(path)
  try {
    await (await store()).remove(path)
  } catch (error) {
    const s = await store().catch(() => null)
    if (!s?.isMissing(error)) console.warn('[downloads] failed to delete file', path, error)
  }
  if (fileName) await listed(fileName, false)
}

/** Drops the entry from memory and index; its file is the caller's to delete. */
export async function forgetEntry(entry: { url: string; size: number }): Promise<void> {
  state.memory.delete(entry.url)
  state.pendingAccess.delete(entry.url)
  if (state.usage !== null) state.usage = Math.max(0, state.usage - entry.size)
  await deleteRows([entry.url])
  emitChange(entry.url, null)
}

export function pathForKey(fileName: string): string {
  return cachePath(fileName)
}
