// Fetches the thumbnails and voice notes of the messages on screen into the file cache, and asks
// for fresh signed links of messages whose links ran out.
import { onBeforeUnmount, toValue, watch, type MaybeRefOrGetter } from 'vue'
import type { Message } from './messageModel'
import { attachmentsOf } from './attachmentList'
import { mediaFiles, type MediaFiles } from './conversationMedia'
import { isTrustedMediaUrl } from './mediaHosts'
import { isImageType } from '@/utils/text/fileKinds'

const REMEMBERED_MAX = 2000
const STAMPS_MAX = 2000
const REFRESH_EVERY_MS = 60_000
export const PREFETCH_DEBOUNCE_MS = 200

const VOICE_TYPES: Record<string, string> = {
  m4a: 'audio/mp4',
  mp4: 'audio/mp4',
  aac: 'audio/aac',
  webm: 'audio/webm',
  ogg: 'audio/ogg',
  opus: 'audio/ogg',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
}

export function voiceFileFor(url: string): { name: string; type: string } {
  let ext = ''
  try {
    ext = new URL(url).pathname.split('/').pop()?.split('.').slice(1).pop()?.toLowerCase() ?? ''
  } catch {
    ext = ''
  }
  const type = VOICE_TYPES[ext]
  return type ? { name: `voice.${ext}`, type } : { name: 'voice.m4a', type: 'audio/mp4' }
}

export interface PrefetchDeps {
  files: () => MediaFiles
  refreshMessage: (m: Message) => Promise<unknown>
  now?: () => number
  trusted?: (url: string) => boolean
  alive?: () => boolean
}

export function createMediaPrefetch(deps: PrefetchDeps) {
  const now = deps.now ?? Date.now
  const trusted = deps.trusted ?? ((url: string) => isTrustedMediaUrl(url))
  const alive = deps.alive ?? (() => true)
  const remembered = new Set<string>()
  const stamps = new Map<string, number>()

  const remember = (url: string) => {
    if (remembered.size >= REMEMBERED_MAX) remembered.delete(remembered.values().next().value!)
    remembered.add(url)
  }

  function needsRefresh(m: Message, files: MediaFiles): boolean {
    const last = stamps.get(m.id)
    if (last !== undefined && now() - last < REFRESH_EVERY_MS) return false
    const stale = (url: string | null | undefined, kind: 'picture' | 'file') => !!url && files.isExpired(url) && !files.isCached(url, kind)
    if (stale(m.voice_url, 'file')) return true
    return attachmentsOf(m).some(
      (a) => stale(a.url, isImageType(a.mime_type) ? 'picture' : 'file') || stale(a.thumbnail_url, 'picture'),
    )
  }

  function fresh(url: string | null | undefined, files: MediaFiles, kind: 'picture' | 'file'): url is string {
    if (!url || remembered.has(url) || !trusted(url)) return false
    if (files.isCached(url, kind) || files.isDownloading(url)) return false
    remember(url)
    return true
  }

  function queueMedia(m: Message, files: MediaFiles) {
    for (const a of attachmentsOf(m)) {
      if (fresh(a.thumbnail_url, files, 'picture')) {
        files.queue({ url: a.thumbnail_url, kind: 'thumbnail', type: 'image/jpeg', name: 'thumbnail.jpg', priority: 'low' })
      }
    }
    if (fresh(m.voice_url, files, 'file')) files.queue({ url: m.voice_url, kind: 'voice', ...voiceFileFor(m.voice_url), priority: 'low' })
    for (const a of attachmentsOf(m)) {
      if (!a.mime_type || !fresh(a.url, files, isImageType(a.mime_type) ? 'picture' : 'file')) continue
      files.offerAutoDownload({
        url: a.url,
        name: a.name || 'file',
        type: a.mime_type,
        size: a.size || undefined,
        messageId: m.id,
        thumbnailUrl: a.thumbnail_url,
      })
    }
  }

  function run(visible: Message[]): Promise<void> {
    const files = deps.files()
    const toRefresh: Message[] = []
    for (const m of visible) {
      if (needsRefresh(m, files)) {
        if (stamps.size >= STAMPS_MAX) stamps.clear()
        stamps.set(m.id, now())
        toRefresh.push(m)
      }
    }
    const caching = files.hasLocalCaches()
    if (caching) for (const m of visible) if (!toRefresh.includes(m)) queueMedia(m, files)
    const refreshes = toRefresh.map(async (m) => {
      let latest: unknown
      try {
        latest = await deps.refreshMessage(m)
      } catch {
        // the next visibility change after a minute tries again
        return
      }
      if (!alive() || !deps.files().hasLocalCaches()) return
      queueMedia(latest && typeof latest === 'object' && 'id' in latest ? (latest as Message) : m, deps.files())
    })
    return Promise.all(refreshes).then(() => undefined)
  }

  return { run, remembered }
}

/** Wires the prefetch to the rendered message rows, debounced. */
export function mediaPrefetch(visible: MaybeRefOrGetter<Message[]>, refreshMessage: (m: Message) => Promise<unknown>) {
  let alive = true
  let timer: ReturnType<typeof setTimeout> | undefined
  const prefetch = createMediaPrefetch({ files: mediaFiles, refreshMessage, alive: () => alive })
  watch(
    () => toValue(visible).map((m) => m.id).join('\n'),
    () => {
      clearTimeout(timer)
      timer = setTimeout(() => void prefetch.run(toValue(visible)), PREFETCH_DEBOUNCE_MS)
    },
    { immediate: true },
  )
  onBeforeUnmount(() => {
    alive = false
    clearTimeout(timer)
  })
}
