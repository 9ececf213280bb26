// The attachment list of a card or comment being edited: files already there, files picked from the
// device while they upload, and files taken from a channel.
import { computed, ref } from 'vue'
import { notify } from '@/components/shell/toast'
import { i18n } from '@/i18n'
import { adoptLocalFile } from '@/services/download/downloads'
import { localSourceFor } from '@/services/download/downloadState'
import { grabPosterFrame, isUploadCancelled, prepareImage, uploadFile, uploadThumbnail } from '@/services/upload'
import { renameForType } from '@/utils/text/fileKinds'
import { probeImage } from './boardMedia'
import { ATTACHMENT_MAX } from './boardRules'
import type { Attachment } from './boardRecords'

export interface CardFileItem {
  key: string
  name: string
  mimeType: string
  size: number
  url?: string
  thumbnailUrl?: string
  width?: number
  height?: number
  blurHash?: string
  progress: number
  failed: boolean
  localSrc?: string
}

export interface ChannelFile {
  file_name?: string | null
  file_mime_type?: string | null
  file_size?: number | null
  file_url?: string | null
  file_thumbnail_url?: string | null
}

let counter = 0
const newKey = () => `card-file-${Date.now()}-${++counter}`
const isMedia = (type: string) => type.startsWith('image/') || type.startsWith('video/')

/** A stored attachment as a list item. */
export function fileItemOf(a: Attachment): CardFileItem {
  return {
    key: newKey(),
    name: a.name,
    mimeType: a.mime_type,
    size: a.size,
    url: a.url,
    thumbnailUrl: a.thumbnail_url ?? undefined,
    width: a.width ?? undefined,
    height: a.height ?? undefined,
    blurHash: a.blur_hash ?? undefined,
    progress: 100,
    failed: false,
  }
}

export function cardAttachmentEditor(teamGetter: () => string) {
  const items = ref<CardFileItem[]>([])
  let baseline = ''
  let aborter = new AbortController()

  const urlList = (list: readonly { url?: string }[]) => list.map((i) => i.url ?? '').join('\n')
  const uploading = computed(() => items.value.some((i) => !i.url && !i.failed))
  const full = computed(() => items.value.length >= ATTACHMENT_MAX)
  const dirty = computed(() => urlList(items.value) !== baseline)

  const release = (item: CardFileItem) => item.localSrc && URL.revokeObjectURL(item.localSrc)
  const update = (key: string, change: Partial<CardFileItem>) => {
    items.value = items.value.map((i) => (i.key === key ? { ...i, ...change } : i))
  }

  function seed(attachments: readonly Attachment[]): void {
    items.value.forEach(release)
    items.value = attachments.map(fileItemOf)
    baseline = urlList(items.value)
  }

  function room(count: number): number {
    const free = Math.max(0, ATTACHMENT_MAX - items.value.length)
    if (count > free) notify(i18n.global.t('board.attachmentLimit', { count: ATTACHMENT_MAX }))
    return Math.min(count, free)
  }

  async function upload(key: string, file: File, signal: AbortSignal): Promise<void> {
    const team = teamGetter()
    try {
      const prepared = await prepareImage(file, true)
      let blob: Blob = prepared.blob
      let type = file.type || 'application/octet-stream'
      let name = file.name
      if (blob !== file && blob.type) {
        type = blob.type
        name = renameForType(name, type)
        update(key, { name, mimeType: type })
      }
      if (isMedia(type)) update(key, { localSrc: URL.createObjectURL(blob) })
      const [probe, thumbnailUrl] = await Promise.all([
        type.startsWith('image/') ? probeImage(blob) : Promise.resolve({}),
        type.startsWith('image/')
          ? uploadThumbnail(team, prepared.thumbnail, signal)
          : type.startsWith('video/')
            ? grabPosterFrame(blob)
                .then((poster) => uploadThumbnail(team, poster, signal))
                .catch(() => {
                  console.warn('could not read a poster frame from the clip')
                  return undefined
                })
            : Promise.resolve(undefined),
      ])
      const answer = await uploadFile(team, blob, name, type, (progress) => update(key, { progress }), signal)
      blob = blob.size ? blob : file
      await adoptLocalFile(answer.url, blob, { name: answer.name, mimeType: answer.mime_type, kind: 'file' })
      update(key, { url: answer.url, size: answer.size, mimeType: answer.mime_type, ...probe, thumbnailUrl, progress: 100 })
    } catch (error) {
      // An upload stopped by `reset` changes nothing and reports nothing.
      if (signal.aborted || isUploadCancelled(error)) return
      console.warn('card attachment upload failed', error)
      update(key, { failed: true })
      notify(i18n.global.t('board.attachmentUploadFailed'), 'error')
    }
  }

  async function addFiles(files: readonly File[]): Promise<void> {
    const kept = files.slice(0, room(files.length))
    const added = kept.map((file) => ({
      key: newKey(),
      name: file.name,
      mimeType: file.type || 'application/octet-stream',
      size: file.size,
      progress: 0,
      failed: false,
    }))
    items.value = [...items.value, ...added]
    const signal = aborter.signal
    await Promise.all(added.map((item, i) => upload(item.key, kept[i], signal)))
  }

  function addExisting(channelFiles: readonly ChannelFile[]): void {
    const kept = channelFiles.filter((f) => f.file_url).slice(0, Math.max(0, ATTACHMENT_MAX - items.value.length))
    items.value = [
      ...items.value,
      ...kept.map((f) => ({
        key: newKey(),
        name: f.file_name ?? '',
        mimeType: f.file_mime_type ?? 'application/octet-stream',
        size: f.file_size ?? 0,
        url: f.file_url!,
        thumbnailUrl: f.file_thumbnail_url ?? undefined,
        progress: 100,
        failed: false,
      })),
    ]
  }

  function remove(key: string): void {
    const item = items.value.find((i) => i.key === key)
    if (item) release(item)
    items.value = items.value.filter((i) => i.key !== key)
  }

  function reset(): void {
    aborter.abort()
    aborter = new AbortController()
    items.value.forEach(release)
    items.value = []
    baseline = ''
  }

  const toInput = (): Attachment[] =>
    items.value
      .filter((i) => i.url)
      .map((i) => ({
        url: i.url!,
        name: i.name,
        size: i.size,
        mime_type: i.mimeType,
        thumbnail_url: i.thumbnailUrl ?? null,
        width: i.width ?? null,
        height: i.height ?? null,
        blur_hash: i.blurHash ?? null,
      }))

  return { items, uploading, full, dirty, seed, addFiles, addExisting, remove, reset, toInput }
}

/** The editor's pictures and clips as media-viewer items. */
export function cardViewerItems(items: readonly CardFileItem[]) {
  return items
    .filter((i) => isMedia(i.mimeType))
    .map((i) => ({
      kind: i.mimeType.startsWith('video/') ? ('video' as const) : ('image' as const),
      src: i.url ?? i.localSrc ?? '',
      localSrc: localSourceFor(i.url) ?? i.localSrc,
      posterSrc: localSourceFor(i.thumbnailUrl) ?? i.thumbnailUrl,
      blurHash: i.blurHash,
      name: i.name,
      mimeType: i.mimeType,
    }))
}
