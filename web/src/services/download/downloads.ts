// The download cache for screens and stores: cached files by URL, downloads, prefetch, automatic
// downloads, local copies of uploads, usage and the wipe.
import { HttpError, NetworkError } from '@/services/api/apiErrors'
import { CACHE_DIR, cacheFileName, cacheKey, cachePath } from './cacheNaming'
import { publicRecord, type CacheEntry, type CachedFileRecord, type EntryOptions } from './cacheEntries'
import { allPaths, allRows, deleteAllRows, rowsOf } from './cacheIndex'
import {
  deleteFile, directoryListing, directoryLocation, entryForRow, ensureDirectory, FIRST_MAINTENANCE_MS, indexReady,
  lookupCached, registerEntry, state, store, touchEntry, whenIndexFirstReady, emitChange,
} from './downloadCore'
import { downloadEnvironment } from './downloadEnvironment'
import { autoDownloadRefusal, downloadPolicy } from './downloadPolicy'
import { cancelAllDownloads, enqueueDownload, isQueued, type DownloadOptions } from './downloadQueue'
import { deleteFiles } from './batchRemoval'
import { migrateLegacyIndex } from './legacyIndex'
import { runMaintenance } from './maintenance'
import { indexedBytes } from './cacheIndex'

export { lookupCached, onCacheChange, onDownloadProgress, type CacheChange, type DownloadStats } from './downloadCore'
export { cancelScope, runningDownloads, type DownloadOptions, type DownloadRecord, type Priority } from './downloadQueue'
export { runMaintenance, sweepExpired, evictToCap, sweepOrphans } from './maintenance'
export { downloadPolicy, getCacheCap, setCacheCap, setAutoDownloadOnMobileData } from './downloadPolicy'
export type { CacheEntry, CachedFileRecord } from './cacheEntries'

export const LARGEST_ADOPTED_BYTES = 67108864
const DISK_USAGE_MEMO_MS = 30000

whenIndexFirstReady(() => {
  setTimeout(() => void runMaintenance(), FIRST_MAINTENANCE_MS)
  void migrateLegacyIndex()
})

const keepsFiles = () => downloadEnvironment().keepsFiles()

export async function getCachedFile(url: string | null | undefined, options: DownloadOptions = {}): Promise<CacheEntry | null> {
  if (!keepsFiles() || !url) return null
  const cached = await lookupCached(cacheKey(url))
  if (cached) return cached
  return enqueueDownload(url, options, options.priority ?? 'high')
}

export async function prefetchFile(url: string | null | undefined, options: DownloadOptions = {}): Promise<void> {
  if (!keepsFiles() || !url) return
  if (await lookupCached(cacheKey(url))) return
  void enqueueDownload(url, options, options.priority ?? 'low')
}

export async function prefetchFiles(items: Array<{ url: string } & DownloadOptions>): Promise<void> {
  if (!keepsFiles()) return
  await warmIndex(items.map((item) => item.url))
  for (const { url, ...options } of items) {
    if (url && !state.memory.has(cacheKey(url))) void enqueueDownload(url, options, options.priority ?? 'low')
  }
}

/** Loads the rows of uncached keys into memory, when their files exist. */
export async function warmIndex(urls: Array<string | null | undefined>): Promise<void> {
  if (!keepsFiles() || !(await indexReady())) return
  const keys = [...new Set(urls.filter((u): u is string => !!u).map(cacheKey))].filter((key) => !state.memory.has(key))
  if (keys.length === 0) return
  const [rows, listing] = await Promise.all([rowsOf(keys), directoryListing()])
  if (!listing) return
  for (const row of rows) {
    const entry = await entryForRow(row)
    if (entry && listing.has(entry.path.slice(entry.path.lastIndexOf('/') + 1)) && !state.memory.has(entry.url)) {
      state.memory.set(entry.url, entry)
      emitChange(entry.url, entry.localSrc)
    }
  }
}

export async function autoDownload(
  url: string | null | undefined,
  name?: string | null,
  mimeType?: string | null,
  size?: number | null,
  messageId?: string | null,
  thumbnailUrl?: string | null,
  scope?: string,
): Promise<CachedFileRecord | null> {
  if (!keepsFiles() || !url) return null
  const env = downloadEnvironment()
  const key = cacheKey(url)
  if (state.memory.has(key) || isQueued(key) || !env.admitted(url)) return null
  if (autoDownloadRefusal(mimeType, size, await downloadPolicy(), env.connectionType())) return null
  if (await lookupCached(key)) return null
  const entry = await getCachedFile(url, { name, mimeType, size, messageId, thumbnailUrl, priority: 'low', scope })
  return entry ? publicRecord(entry) : null
}

/** Copies bytes the user already has (an upload) into the cache under the URL's key. */
export async function adoptLocalFile(url: string | null | undefined, source: Blob | string, options: EntryOptions = {}): Promise<void> {
  if (!keepsFiles() || !url) return
  if (typeof source !== 'string' && (source.size === 0 || source.size > LARGEST_ADOPTED_BYTES)) return
  const key = cacheKey(url)
  if (await lookupCached(key)) return
  const fileName = cacheFileName(key, options.name, options.mimeType)
  const path = cachePath(fileName)
  state.writing.add(fileName)
  try {
    const s = await store()
    await ensureDirectory()
    if (typeof source === 'string') await s.copyInto(source, path)
    else await s.writeBytes(path, new Uint8Array(await source.arrayBuffer()))
    const { size } = await s.stat(path)
    await registerEntry(key, path, size, options)
  } catch (error) {
    await deleteFile(path)
    console.warn('[downloads] could not adopt local file', key, error)
  } finally {
    state.writing.delete(fileName)
  }
}

async function fetchBytes(url: string): Promise<Uint8Array> {
  let response: Response
  try {
    response = await fetch(url, { cache: 'no-store' })
  } catch {
    throw new NetworkError()
  }
  if (!response.ok) throw new HttpError(response.status)
  return new Uint8Array(await response.arrayBuffer())
}

export async function readFileBytes(url: string, name?: string | null, mimeType?: string | null): Promise<Uint8Array> {
  if (!keepsFiles()) return fetchBytes(url)
  const entry = await getCachedFile(url, { name, mimeType })
  if (entry) return (await store()).readBytes(entry.path)
  return fetchBytes(url)
}

export async function listCachedDownloads(): Promise<CachedFileRecord[]> {
  if (!keepsFiles() || !(await indexReady())) return []
  const rows = await allRows()
  const records: CachedFileRecord[] = []
  for (const row of rows ?? []) {
    const entry = await entryForRow(row)
    if (entry) records.push(publicRecord(entry))
  }
  return records
}

let diskMemo: { at: number; answer: { bytes: number; fileCount: number } } | null = null

export async function diskUsage(): Promise<{ bytes: number; fileCount: number }> {
  if (!keepsFiles()) return { bytes: 0, fileCount: 0 }
  const now = downloadEnvironment().now()
  if (diskMemo && now - diskMemo.at < DISK_USAGE_MEMO_MS) return diskMemo.answer
  const s = await store()
  const listing = (await directoryListing()) ?? new Set<string>()
  let bytes = 0
  let fileCount = 0
  for (const name of listing) {
    try {
      bytes += (await s.stat(`${CACHE_DIR}/${name}`)).size
      fileCount++
    } catch {
      // A file that cannot be read is left out.
    }
  }
  diskMemo = { at: now, answer: { bytes, fileCount } }
  return diskMemo.answer
}

export async function cacheUsage(): Promise<number> {
  if (keepsFiles() && (await indexReady())) {
    if (state.usage !== null) return state.usage
    const total = await indexedBytes()
    if (total !== null) return total
  }
  return (await diskUsage()).bytes
}

export function downloadStats() {
  return { ...state.stats, indexAvailable: !downloadEnvironment().isCacheDisabled() }
}

/** Every cached file and row; downloads still running or queued end without keeping anything. */
export async function clearDownloadCache(): Promise<void> {
  state.generation++
  cancelAllDownloads()
  if (!keepsFiles()) return
  const paths = new Set<string>([...((await allPaths()) ?? []), ...[...state.memory.values()].map((entry) => entry.path)])
  await deleteFiles([...paths].filter(Boolean))
  await deleteAllRows()
  state.memory.clear()
  state.pendingAccess.clear()
  state.usage = 0
  diskMemo = null
  emitChange(null, null)
}

export async function initDownloads(): Promise<void> {
  if (!keepsFiles()) return
  try {
    await directoryLocation()
    await (await store()).pruneStaging()
  } catch (error) {
    console.warn('[downloads] staging prune failed', error)
  }
}

export { touchEntry }
