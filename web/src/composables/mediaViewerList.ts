// The list behind the media viewer: every picture and video of the loaded messages, the one opened,
// and the file shown in the preview. The viewer gets each item resolved to the addresses the
// messages hold now and to downloaded copies.
import { computed, ref, shallowRef, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { attachmentsOf } from '@/components/conversation/attachmentList'
import type { Message } from '@/components/conversation/messageModel'
import { prefetchFiles, type DownloadOptions } from '@/services/download/downloads'
import { localSourceFor, playableLocalSource } from '@/services/download/downloadState'
import { isPresignedExpired } from '@/services/upload/presignedExpiry'
import { isImageType, isVideoType, previewKind } from '@/utils/text/fileKinds'

export interface MediaEntry {
  kind: 'image' | 'video'
  url: string
  poster: string | null
  blurHash: string | null
  caption?: string
  name: string
  mimeType: string
  messageId: string
  /** The message is still being sent. */
  local: boolean
}

/** What the viewer shows of an item. */
export interface ViewerItem {
  kind: 'image' | 'video'
  src: string
  localSrc?: string
  posterSrc?: string
  blurHash?: string
  caption?: string
  name: string
  mimeType: string
  messageId?: string
}

export interface PreviewFile {
  url: string
  name: string
  mimeType: string
  size?: number
}

export const withoutQuery = (url: string) => url.split('?')[0]!.split('#')[0]!

export function buildMediaEntries(messages: readonly Message[]): MediaEntry[] {
  const entries: MediaEntry[] = []
  for (const m of messages) {
    for (const a of attachmentsOf(m)) {
      const kind = isImageType(a.mime_type) ? 'image' : isVideoType(a.mime_type) ? 'video' : null
      if (!kind || !a.url) continue
      entries.push({
        kind,
        url: a.url,
        poster: a.thumbnail_url ?? null,
        blurHash: a.blur_hash ?? null,
        ...(m.content ? { caption: m.content } : {}),
        name: a.name,
        mimeType: a.mime_type,
        messageId: m.id,
        local: m.status === 'pending',
      })
    }
  }
  return entries
}

/** The whole list at the opened item, or a list of the opened item alone when it is not among them. */
export function openAt(entries: MediaEntry[], opened: MediaEntry): { items: MediaEntry[]; index: number } {
  const key = withoutQuery(opened.url)
  const index = entries.findIndex((e) => withoutQuery(e.url) === key)
  return index >= 0 ? { items: entries, index } : { items: [opened], index: 0 }
}

/** Query-less address to the address the messages hold now (refreshed signed URLs replace old ones). */
function currentAddresses(messages: readonly Message[]): Map<string, string> {
  const map = new Map<string, string>()
  for (const m of messages)
    for (const a of attachmentsOf(m)) {
      if (a.url) map.set(withoutQuery(a.url), a.url)
      if (a.thumbnail_url) map.set(withoutQuery(a.thumbnail_url), a.thumbnail_url)
    }
  return map
}

export function resolveEntry(entry: MediaEntry, addresses: Map<string, string>): ViewerItem {
  const src = addresses.get(withoutQuery(entry.url)) ?? entry.url
  const poster = entry.poster ? (addresses.get(withoutQuery(entry.poster)) ?? entry.poster) : null
  const localSrc = localSourceFor(src)
  const posterSrc = poster ? (localSourceFor(poster) ?? poster) : undefined
  return {
    kind: entry.kind,
    src,
    ...(localSrc ? { localSrc } : {}),
    ...(posterSrc ? { posterSrc } : {}),
    ...(entry.blurHash ? { blurHash: entry.blurHash } : {}),
    ...(entry.caption ? { caption: entry.caption } : {}),
    name: entry.name,
    mimeType: entry.mimeType,
    messageId: entry.messageId,
  }
}

/** Neighbours at distance 1 (high) and 2 (low), sent messages only; videos by their poster. */
export function neighbourPrefetch(items: MediaEntry[], index: number, src: (e: MediaEntry) => string): Array<{ url: string } & DownloadOptions> {
  const out: Array<{ url: string } & DownloadOptions> = []
  for (const distance of [1, 2])
    for (const at of [index - distance, index + distance]) {
      const e = items[at]
      if (!e || e.local) continue
      const priority = distance === 1 ? 'high' : 'low'
      if (e.kind === 'image') out.push({ url: src(e), kind: 'image', mimeType: e.mimeType, name: e.name, priority })
      else if (e.poster) out.push({ url: e.poster, kind: 'thumbnail', mimeType: 'image/jpeg', priority })
    }
  return out
}

export interface MediaViewerListOptions {
  messages: MaybeRefOrGetter<readonly Message[]>
  refreshMessage?: (messageId: string) => Promise<unknown>
  prefetch?: (items: Array<{ url: string } & DownloadOptions>) => Promise<void>
}

export function mediaViewerList(options: MediaViewerListOptions) {
  const entries = shallowRef<MediaEntry[]>([])
  const mediaIndex = ref(0)
  const previewFile = ref<PreviewFile | null>(null)
  const refreshed = new Set<string>()
  const prefetch = options.prefetch ?? prefetchFiles

  const addresses = computed(() => currentAddresses(toValue(options.messages)))
  const mediaItems = computed<ViewerItem[]>(() => entries.value.map((e) => resolveEntry(e, addresses.value)))
  const mediaAlt = computed(() => entries.value[mediaIndex.value]?.name ?? '')

  function open(opened: MediaEntry) {
    refreshed.clear()
    const { items, index } = openAt(buildMediaEntries(toValue(options.messages)), opened)
    entries.value = items
    mediaIndex.value = index
  }

  const bare = (kind: 'image' | 'video', url: string, poster: string | null): MediaEntry => ({
    kind, url, poster, blurHash: null, name: url.split('?')[0]!.split('/').pop() || 'file', mimeType: kind === 'image' ? 'image/*' : 'video/*', messageId: '', local: false,
  })

  function onShowImage(url: string) {
    if (url) open(bare('image', url, null))
  }
  function onShowVideo(video: { url: string; poster: string | null }) {
    if (video?.url) open(bare('video', video.url, video.poster))
  }
  function setMediaIndex(index: number) {
    if (index >= 0 && index < entries.value.length) mediaIndex.value = index
  }
  function closeMedia() {
    entries.value = []
    mediaIndex.value = 0
  }
  function onOpenFile(file: PreviewFile) {
    const kind = previewKind(file.mimeType, file.name)
    if (kind === 'image') return onShowImage(file.url)
    if (kind === 'video') return onShowVideo({ url: file.url, poster: null })
    previewFile.value = { url: file.url, name: file.name, mimeType: file.mimeType, ...(file.size ? { size: file.size } : {}) }
  }
  function closeFilePreview() {
    previewFile.value = null
  }
  function closeAll() {
    closeMedia()
    closeFilePreview()
  }

  // An expired signed address without a downloaded copy: the message is fetched again, once per opening.
  watch(
    () => mediaItems.value[mediaIndex.value],
    (item) => {
      if (!item?.messageId || refreshed.has(item.messageId) || !options.refreshMessage) return
      const copy = item.kind === 'video' ? playableLocalSource(item.src) : item.localSrc
      if (copy || !isPresignedExpired(item.src)) return
      refreshed.add(item.messageId)
      void options.refreshMessage(item.messageId).catch(() => undefined)
    },
  )

  watch([entries, mediaIndex], () => {
    const items = entries.value
    if (items.length === 0) return
    const src = (e: MediaEntry) => addresses.value.get(withoutQuery(e.url)) ?? e.url
    const current = items[mediaIndex.value]
    const wanted = neighbourPrefetch(items, mediaIndex.value, src)
    // The current picture or video first, so the viewer paints it from the cache.
    if (current && !current.local) wanted.unshift({ url: src(current), kind: current.kind, mimeType: current.mimeType, name: current.name, priority: 'high' })
    void prefetch(wanted).catch(() => undefined)
  })

  return { mediaItems, mediaIndex, mediaAlt, previewFile, onShowImage, onShowVideo, setMediaIndex, closeMedia, onOpenFile, closeFilePreview, closeAll }
}

export type MediaViewerListState = ReturnType<typeof mediaViewerList>
