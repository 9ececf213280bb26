// Reactive read-outs of the download cache for components: cached sources and download progress.
import { reactive, ref, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { errorMessage } from '@/services/api/apiErrors'
import { isNetworkOnline } from '@/services/lifecycle/networkStatus'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { cacheKey } from './cacheNaming'
import { state } from './downloadCore'
import { getCachedFile, onCacheChange, runningDownloads, type DownloadRecord, type Priority } from './downloads'
import { onDownloadRecord } from './downloadQueue'
import type { FileKind } from './cacheEntries'

const sources = reactive(new Map<string, string>())
const records = reactive(new Map<string, DownloadRecord>())
let filled = false

function fill(): void {
  if (filled) return
  filled = true
  for (const entry of state.memory.values()) sources.set(entry.url, entry.localSrc)
  for (const record of runningDownloads()) records.set(record.url, record)
  onCacheChange(({ url, localSrc }) => {
    if (url === null) sources.clear()
    else if (localSrc) sources.set(url, localSrc)
    else sources.delete(url)
  })
  onDownloadRecord((record) => {
    if (record.status === 'queued' || record.status === 'downloading') records.set(record.url, record)
    else records.delete(record.url)
  })
}

export function localSourceFor(url: string | null | undefined): string | undefined {
  fill()
  return url ? sources.get(cacheKey(url)) : undefined
}

/** A source media elements can play; local-file addresses are not, so the remote URL plays instead. */
export function playableLocalSource(url: string | null | undefined): string | undefined {
  const source = localSourceFor(url)
  return source && !source.startsWith('asset:') ? source : undefined
}

export function downloadRecordFor(url: string | null | undefined): DownloadRecord | undefined {
  fill()
  return url ? records.get(cacheKey(url)) : undefined
}

export function downloadPercent(url: string | null | undefined): number | undefined {
  const record = downloadRecordFor(url)
  if (!record || !record.contentLength) return undefined
  return Math.min(100, Math.round((record.bytes / record.contentLength) * 100))
}

export function isDownloadActive(url: string | null | undefined): boolean {
  const status = downloadRecordFor(url)?.status
  return status === 'queued' || status === 'downloading'
}

export interface CachedFileOptions {
  enabled?: MaybeRefOrGetter<boolean>
  lazy?: boolean
  name?: string
  mimeType?: string
  kind?: FileKind
  priority?: Priority
}

export function useCachedFile(url: MaybeRefOrGetter<string | null | undefined>, options: CachedFileOptions = {}) {
  fill()
  const loading = ref(false)
  const error = ref<string | null>(null)
  const current = () => toValue(url) ?? null
  // The scope is the URL: an answer for an earlier URL never lands.
  const generation = createRequestGeneration(current)
  const localSrc = () => localSourceFor(current())

  async function load() {
    const target = current()
    const enabled = options.enabled === undefined ? true : toValue(options.enabled)
    error.value = null
    const ticket = generation.beginLatest()
    if (!target || !enabled) {
      loading.value = false
      return
    }
    if (localSrc() || options.lazy) return
    loading.value = true
    try {
      const entry = await getCachedFile(target, {
        name: options.name, mimeType: options.mimeType, kind: options.kind, priority: options.priority ?? 'high',
      })
      if (!ticket.isCurrent()) return
      if (!entry && !isNetworkOnline()) error.value = 'errors.offline'
    } catch (failure) {
      if (ticket.isCurrent()) error.value = isNetworkOnline() ? errorMessage(failure) : 'errors.offline'
    } finally {
      if (ticket.isCurrent()) loading.value = false
    }
  }

  watch([current, () => (options.enabled === undefined ? true : toValue(options.enabled))], () => void load(), { immediate: true })
  return {
    get src() {
      return localSrc() ?? current() ?? ''
    },
    get localSrc() {
      return localSrc()
    },
    get cached() {
      return !!localSrc()
    },
    loading,
    error,
    refresh: load,
  }
}
