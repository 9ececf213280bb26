// The download queue: one job per cache key, at most three at once, screen-visible ones first,
// transient failures retried, and the progress record of every key.
import { HttpError } from '@/services/api/apiErrors'
import { isPresignedExpired, presignedExpiry } from '@/services/upload/presignedExpiry'
import { cacheFileName, cacheKey, cachePath } from './cacheNaming'
import type { CacheEntry, EntryOptions } from './cacheEntries'
import { deleteFile, emitProgress, ensureDirectory, registerEntry, state, store } from './downloadCore'
import { downloadEnvironment } from './downloadEnvironment'
import { isRetryable, toDownloadError, UnexpectedContentError } from './downloadErrors'

export const MAX_CONCURRENT = 3
export const MAX_ATTEMPTS = 3
/** HTML error pages are small; a larger file is not read back to check. */
const HTML_CHECK_BYTES = 65536

export type Priority = 'high' | 'low'
export type DownloadStatus = 'queued' | 'downloading' | 'downloaded' | 'failed' | 'none'

export interface DownloadRecord {
  url: string
  status: DownloadStatus
  bytes: number
  contentLength: number
}

export interface DownloadOptions extends EntryOptions {
  priority?: Priority
  scope?: string
}

interface Job {
  key: string
  url: string
  options: DownloadOptions
  priority: Priority
  scope?: string
  running: boolean
  /** Where its file is being written while it runs. */
  path?: string
  /** Dropped by a scope cancel or a wipe: its answer is null and its file is not kept. */
  dropped: boolean
  generation: number
  promise: Promise<CacheEntry | null>
  settle(entry: CacheEntry | null): void
}

const jobs = new Map<string, Job>()
const queue: Job[] = []
let running = 0
const records = new Map<string, DownloadRecord>()
const recordListeners = new Set<(record: DownloadRecord) => void>()
let progressHooked = false

export function onDownloadRecord(listener: (record: DownloadRecord) => void): () => void {
  recordListeners.add(listener)
  return () => recordListeners.delete(listener)
}

function record(key: string, status: DownloadStatus, bytes = 0, contentLength = 0): void {
  const next = { url: key, status, bytes, contentLength }
  if (status === 'downloaded' || status === 'failed' || status === 'none') records.delete(key)
  else records.set(key, next)
  for (const listener of [...recordListeners]) listener(next)
}

export function runningDownloads(): DownloadRecord[] {
  return [...records.values()]
}

export function isQueued(key: string): boolean {
  return jobs.has(key)
}

function retryWait(attempt: number): number {
  const factor = 0.75 + downloadEnvironment().random() * 0.5
  return Math.round(300 * 2 ** (attempt - 1) * factor)
}

async function hookProgress(): Promise<void> {
  if (progressHooked) return
  progressHooked = true
  try {
    ;(await store()).onProgress((report) => {
      const key = cacheKey(report.url)
      if (!records.has(key)) return
      record(key, 'downloading', report.bytes, report.contentLength)
      emitProgress({ ...report, url: key })
    })
  } catch {
    progressHooked = false
    console.warn('[downloads] progress events unavailable')
  }
}

function looksLikeHtml(bytes: Uint8Array): boolean {
  const head = new TextDecoder().decode(bytes.subarray(0, 512)).trimStart().toLowerCase()
  return head.startsWith('<!doctype html') || head.startsWith('<html')
}

async function downloadOne(job: Job): Promise<CacheEntry | null> {
  const s = await store()
  await ensureDirectory()
  await hookProgress()
  const fileName = cacheFileName(job.key, job.options.name, job.options.mimeType)
  const path = cachePath(fileName)
  state.writing.add(fileName)
  job.path = path
  try {
    try {
      await s.download(job.url, path)
    } catch (error) {
      await deleteFile(path)
      throw toDownloadError(error)
    }
    const { size } = await s.stat(path)
    const expectsHtml = /html/i.test(job.options.mimeType ?? '')
    if (!expectsHtml && size <= HTML_CHECK_BYTES && looksLikeHtml(await s.readBytes(path))) {
      await deleteFile(path)
      throw new UnexpectedContentError()
    }
    if (job.dropped || job.generation !== state.generation) {
      await deleteFile(path)
      return null
    }
    return await registerEntry(job.key, path, size, job.options)
  } finally {
    state.writing.delete(fileName)
  }
}

async function run(job: Job): Promise<CacheEntry | null> {
  const env = downloadEnvironment()
  for (let attempt = 1; attempt <= MAX_ATTEMPTS; attempt++) {
    if (job.dropped) return null
    if (!env.isOnline()) {
      console.warn('[downloads] offline, skipping download', job.key)
      return null
    }
    try {
      const entry = await downloadOne(job)
      if (entry) state.stats.failures = 0
      return entry
    } catch (error) {
      // A stopped transfer is not a failure.
      if (job.dropped) return null
      if (isRetryable(error) && attempt < MAX_ATTEMPTS) {
        await new Promise((resolve) => setTimeout(resolve, retryWait(attempt)))
        continue
      }
      console.warn('[downloads] download failed', job.key, error)
      const expired = error instanceof HttpError && error.status === 403 && isPresignedExpired(job.url, env.now())
      if (!expired) {
        state.stats.failures++
        state.stats.lastError = error instanceof Error ? error.message : String(error)
        state.stats.lastFailedUrl = job.key
      }
      return null
    }
  }
  return null
}

function pump(): void {
  while (running < MAX_CONCURRENT && queue.length > 0) {
    const at = queue.findIndex((job) => job.priority === 'high')
    const [job] = queue.splice(at >= 0 ? at : 0, 1)
    running++
    job.running = true
    void run(job)
      .catch(() => null)
      .then((entry) => {
        running--
        jobs.delete(job.key)
        record(job.key, entry ? 'downloaded' : job.dropped ? 'none' : 'failed', entry?.size ?? 0, entry?.size ?? 0)
        job.settle(entry)
        pump()
      })
  }
}

export function enqueueDownload(url: string, options: DownloadOptions, priority: Priority): Promise<CacheEntry | null> {
  const key = cacheKey(url)
  const existing = jobs.get(key)
  if (existing) {
    if (priority === 'high' && existing.priority === 'low') {
      existing.priority = 'high'
      existing.options = { ...existing.options, ...options }
    }
    const later = presignedExpiry(url)
    const current = presignedExpiry(existing.url)
    if (later !== null && (current === null || later > current)) existing.url = url
    return existing.promise
  }
  if (!downloadEnvironment().admitted(url)) {
    console.warn('[downloads] refused a download from an address outside the service', key)
    return Promise.resolve(null)
  }
  let settle!: (entry: CacheEntry | null) => void
  const promise = new Promise<CacheEntry | null>((resolve) => (settle = resolve))
  const job: Job = {
    key, url, options, priority, scope: options.scope, running: false, dropped: false, generation: state.generation, promise, settle,
  }
  jobs.set(key, job)
  record(key, 'queued')
  queue.push(job)
  pump()
  return promise
}

function drop(job: Job): void {
  job.dropped = true
  if (job.running) {
    // The transfer itself stops too, rather than fill a file nobody keeps.
    if (job.path) void store().then((s) => s.cancelDownload(job.path!)).catch(() => undefined)
    return
  }
  queue.splice(queue.indexOf(job), 1)
  jobs.delete(job.key)
  record(job.key, 'none')
  job.settle(null)
}

/** Drops the queued low-priority downloads of a screen that went away; their waiters get null. */
export function cancelScope(scope: string): void {
  for (const job of [...queue]) if (job.scope === scope && job.priority === 'low') drop(job)
}

/** Before a wipe: nothing queued starts, nothing running is kept. */
export function cancelAllDownloads(): void {
  for (const job of [...jobs.values()]) drop(job)
}
