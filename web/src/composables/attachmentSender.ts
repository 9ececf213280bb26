// The screen's pending attachments and their sending: files and albums with a caption, one web
// video at a chosen quality, and retrying what failed.
import { getCurrentScope, onScopeDispose, ref, shallowRef } from 'vue'
import { isNetworkError } from '@/services/api/apiErrors'
import { isUploadCancelled } from '@/services/upload/uploadErrors'
import type { PreparedImage } from '@/services/upload/thumbnails'
import type { CompressedVideo } from '@/services/upload/videoCompressor'
import type { AlbumItem, FileOptions } from '@/stores/chat/fileSending'
import { newLocalId, type ChatMessage, type Mention } from '@/stores/chat/messageModel'
import { formatSize } from '@/utils/text/chatFormat'
import { extensionForType } from '@/utils/text/fileKinds'
import type { VideoDuration } from '@/components/attachments/videoMetadata'
import { chooseAttachments, oversized } from './attachmentChoice'

export interface SenderLimits {
  maxUploadSizeBytes: number
  maxVideoSizeBytes: number
  maxVideoDurationSeconds: number
}

/** What the sender needs of the chat store. */
export interface SenderChat {
  readonly config: SenderLimits
  uploadProgress: Record<string, number>
  addPendingFile(
    id: string,
    file: Blob,
    name: string,
    type?: string,
    options?: { caption?: string; threadRootId?: string; thumbnailUrl?: string; width?: number; height?: number; blurHash?: string },
  ): string
  addPendingAlbum(id: string, items: AlbumItem[], options?: { caption?: string; threadRootId?: string }): string[]
  sendFile(file: Blob, name: string, options?: FileOptions): Promise<void>
  sendAlbum(items: AlbumItem[], options?: { caption?: string; mentions?: Mention[]; threadRootId?: string; tempId?: string }): Promise<void>
  findMessage(id: string): ChatMessage | null
  markFailed(id: string): void
  discardLocal(id: string): void
  hasFailedFile(id: string): boolean
  retryFile(id: string): Promise<void>
  retry(id: string): boolean
  cancelUpload(id: string): void
}

export interface SenderMedia {
  prepareImage(file: Blob, shrink: boolean): Promise<PreparedImage>
  grabPosterFrame(file: Blob): Promise<string>
  placeholderFromUrl(url: string): Promise<string | undefined>
  compressVideo(file: Blob, preset: string, onProgress: (percent: number) => void): Promise<CompressedVideo>
  readVideoDuration(file: Blob): Promise<VideoDuration>
}

export interface SenderDeps {
  chat: SenderChat
  media: SenderMedia
  /** Shows a catalogue text (`count` picks the plural form). */
  notify(key: string, params?: Record<string, unknown>): void
  /** Shows a text as it is (a failure's own message). */
  notifyText(text: string): void
}

export interface SenderOptions {
  threadRootId?: () => string | null | undefined
  /** Answers whether a message may be sent now (a drafted conversation is created first). */
  materializeDraft?: () => Promise<boolean>
}

export interface MediaMeta {
  width?: number
  height?: number
  blurHash?: string
}

export interface AttachmentSend {
  compressed: boolean
  caption: string
  mentions: Mention[]
  media?: (MediaMeta | null | undefined)[]
}

export interface WebVideoSend {
  quality: string
  caption: string
  mentions: Mention[]
}

/** A file converted to another type keeps its name with the new type's extension. */
export function nameForType(name: string, fromType: string, toType: string): string {
  const base = (toType || '').split(';')[0].trim().toLowerCase()
  const ext = extensionForType(base)
  if (!ext || base === (fromType || '').toLowerCase()) return name
  const dot = name.lastIndexOf('.')
  return `${dot > 0 ? name.slice(0, dot) : name}.${ext}`
}

const isVideo = (file: File) => file.type.startsWith('video/')

interface SingleSend {
  compressed: boolean
  caption: string
  mentions: Mention[]
  meta: MediaMeta
  threadRootId?: string
}

export function attachmentSender(options: SenderOptions, deps: SenderDeps) {
  const { chat, media } = deps
  const materialize = options.materializeDraft ?? (async () => true)
  const rootId = () => options.threadRootId?.() || undefined

  const pendingFiles = shallowRef<File[]>([])
  const pendingWebVideo = shallowRef<File | null>(null)
  const pendingWebVideoUrl = ref('')
  const pendingWebVideoPoster = ref('')
  // The mobile shell's pickers; the desktop composer uses its file input instead.
  const pendingNativeVideo = ref<{ src: string; duration: number; size: number; thumbnail: string } | null>(null)
  const showAttachMenu = ref(false)
  const attachMenuAnchor = shallowRef<HTMLElement | null>(null)
  // A file whose preparation failed before the chat store held it: kept so that Retry can start over.
  const unprepared = new Map<string, { file: File; send: SingleSend }>()

  function report(operation: string, error: unknown): void {
    if (isUploadCancelled(error)) return
    console.warn(`[chat] ${operation} failed`, error)
    if (isNetworkError(error)) deps.notify('errors.offline')
    else if (error instanceof Error && error.message) deps.notifyText(error.message)
    else deps.notify('chat.fileUploadFailed')
  }

  function forgetProgress(id: string) {
    delete chat.uploadProgress[id]
  }

  function clearPendingWebVideo(): void {
    if (pendingWebVideoUrl.value) URL.revokeObjectURL(pendingWebVideoUrl.value)
    pendingWebVideo.value = null
    pendingWebVideoUrl.value = ''
    pendingWebVideoPoster.value = ''
  }

  function holdVideo(file: File): void {
    clearPendingWebVideo()
    pendingWebVideo.value = file
    pendingWebVideoUrl.value = URL.createObjectURL(file)
    media.grabPosterFrame(file).then(
      (poster) => {
        if (pendingWebVideo.value === file) pendingWebVideoPoster.value = poster
      },
      (error) => console.warn('[chat] failed to generate video poster', error),
    )
  }

  function onAttach(file: File): void {
    if (isVideo(file)) holdVideo(file)
    else pendingFiles.value = [file]
  }

  function onAttachMany(files: readonly File[]): void {
    const choice = chooseAttachments(files)
    if (choice.video) onAttach(choice.video)
    else if (choice.files.length) pendingFiles.value = choice.files
    if (choice.skipped) deps.notify('chat.dropFilesSkipped', { count: choice.skipped })
  }

  function removePendingFile(index: number): void {
    pendingFiles.value = pendingFiles.value.filter((_, i) => i !== index)
  }

  function cancelPendingFile(): void {
    pendingFiles.value = []
  }

  async function sendSingle(file: File, send: SingleSend, existingId?: string): Promise<void> {
    const id = existingId ?? newLocalId()
    if (!existingId) {
      chat.addPendingFile(id, file, file.name, file.type, {
        caption: send.caption,
        threadRootId: send.threadRootId,
        width: send.meta.width,
        height: send.meta.height,
        blurHash: send.meta.blurHash,
      })
    }
    chat.uploadProgress[id] = 0
    let prepared: PreparedImage
    try {
      prepared = await media.prepareImage(file, send.compressed)
    } catch (error) {
      chat.markFailed(id)
      forgetProgress(id)
      unprepared.set(id, { file, send })
      report('file upload', error)
      return
    }
    if (send.compressed) chat.uploadProgress[id] = 50
    const type = prepared.blob.type || file.type
    try {
      await chat.sendFile(prepared.blob, nameForType(file.name, file.type, type), {
        type,
        thumbnail: prepared.thumbnail,
        tempId: id,
        startProgress: send.compressed ? 50 : 0,
        caption: send.caption,
        mentions: send.mentions,
        threadRootId: send.threadRootId,
        width: send.meta.width,
        height: send.meta.height,
        blurHash: send.meta.blurHash,
      })
    } catch (error) {
      if (isUploadCancelled(error)) return
      chat.markFailed(id)
      forgetProgress(id)
      report('file upload', error)
    }
  }

  async function sendMany(files: File[], payload: AttachmentSend, threadRootId?: string): Promise<void> {
    const items: AlbumItem[] = []
    try {
      if (payload.compressed) {
        for (const [index, file] of files.entries()) {
          const prepared = await media.prepareImage(file, true)
          const type = prepared.blob.type || file.type
          items.push({ blob: prepared.blob, name: nameForType(file.name, file.type, type), type, thumbnail: prepared.thumbnail, ...(payload.media?.[index] ?? {}) })
        }
        await chat.sendAlbum(items, { caption: payload.caption, mentions: payload.mentions, threadRootId })
        return
      }
      // The album shows at once with the originals; thumbnails are made one after another.
      for (const [index, file] of files.entries()) items.push({ blob: file, name: file.name, type: file.type, ...(payload.media?.[index] ?? {}) })
      const id = newLocalId()
      chat.addPendingAlbum(id, items, { caption: payload.caption, threadRootId })
      for (const item of items) {
        item.thumbnail = await media.prepareImage(item.blob, false).then(
          (prepared) => prepared.thumbnail,
          () => undefined,
        )
      }
      await chat.sendAlbum(items, { caption: payload.caption, mentions: payload.mentions, threadRootId, tempId: id })
    } catch (error) {
      report('album upload', error)
    }
  }

  async function onAttachmentSend(payload: AttachmentSend): Promise<void> {
    const files = pendingFiles.value.slice()
    pendingFiles.value = []
    if (files.length === 0) return
    const limit = chat.config.maxUploadSizeBytes
    if (oversized(files, limit)) {
      deps.notify('chat.fileTooLarge', { size: formatSize(limit) })
      return
    }
    if (!(await materialize())) return
    const threadRootId = rootId()
    if (files.length === 1) {
      await sendSingle(files[0], {
        compressed: payload.compressed,
        caption: payload.caption,
        mentions: payload.mentions,
        meta: payload.media?.[0] ?? {},
        threadRootId,
      })
    } else {
      await sendMany(files, payload, threadRootId)
    }
  }

  async function onWebVideoSend(payload: WebVideoSend): Promise<void> {
    const file = pendingWebVideo.value
    const poster = pendingWebVideoPoster.value
    clearPendingWebVideo()
    if (!file) return
    const id = newLocalId()
    const limits = chat.config
    const duration = await media.readVideoDuration(file)
    if (!duration.ok) {
      console.warn(`[chat] ${duration.reason}`)
      deps.notify('chat.videoUnsupported')
      return
    }
    if (duration.seconds > limits.maxVideoDurationSeconds) {
      deps.notify('chat.videoTooLong')
      return
    }
    const tooLarge = () => deps.notify('chat.videoTooLarge', { size: formatSize(limits.maxVideoSizeBytes) })
    if (payload.quality === 'original' && file.size > limits.maxVideoSizeBytes) {
      tooLarge()
      return
    }
    let thumbnail = poster
    let blurHash: string | undefined
    try {
      if (!thumbnail) thumbnail = await media.grabPosterFrame(file)
      blurHash = await media.placeholderFromUrl(thumbnail)
    } catch (error) {
      console.warn('[chat] failed to generate video thumbnail', error)
    }
    if (!(await materialize())) return
    const threadRootId = rootId()
    chat.addPendingFile(id, file, file.name, file.type, { caption: payload.caption, threadRootId, thumbnailUrl: thumbnail || undefined, blurHash })
    chat.uploadProgress[id] = 0
    let blob: Blob = file
    let type = file.type
    if (payload.quality !== 'original') {
      try {
        const compressed = await media.compressVideo(file, payload.quality, (p) => {
          chat.uploadProgress[id] = Math.min(49, p)
        })
        // A recorder that captured no frames hands back an empty file: the original is sent instead.
        if (compressed.file.size === 0) throw new Error('compressed video is empty')
        blob = compressed.file
        type = compressed.mimeType || compressed.file.type || file.type
      } catch (error) {
        console.warn('[chat] web video compression failed, using original', error)
        deps.notify('chat.videoCompressFailed')
      }
    }
    chat.uploadProgress[id] = 50
    if (blob.size > limits.maxVideoSizeBytes) {
      chat.discardLocal(id)
      forgetProgress(id)
      tooLarge()
      return
    }
    if (blob !== file) {
      const message = chat.findMessage(id)
      if (message) {
        const before = message.file_url
        message.file_url = URL.createObjectURL(blob)
        message.file_size = blob.size
        if (before?.startsWith('blob:')) URL.revokeObjectURL(before)
      }
    }
    try {
      await chat.sendFile(blob, nameForType(file.name, file.type, type), {
        type,
        thumbnail: thumbnail || undefined,
        thumbnailUrl: thumbnail || undefined,
        blurHash,
        tempId: id,
        startProgress: 50,
        caption: payload.caption,
        mentions: payload.mentions,
        threadRootId,
      })
    } catch (error) {
      report('video upload', error)
    }
  }

  async function onRetry(id: string): Promise<void> {
    const held = unprepared.get(id)
    if (held) {
      unprepared.delete(id)
      const message = chat.findMessage(id)
      if (!message) return
      message.status = 'pending'
      await sendSingle(held.file, held.send, id)
    } else if (chat.hasFailedFile(id)) {
      await chat.retryFile(id)
    } else {
      chat.retry(id)
    }
  }

  function onCancelUpload(id: string): void {
    unprepared.delete(id)
    chat.cancelUpload(id)
  }

  function setAttachMenu(show: boolean, anchor: HTMLElement | null = null): void {
    showAttachMenu.value = show
    attachMenuAnchor.value = anchor
  }

  if (getCurrentScope()) onScopeDispose(clearPendingWebVideo)

  const inert = () => undefined
  return {
    pendingFiles,
    pendingWebVideo,
    pendingWebVideoUrl,
    pendingWebVideoPoster,
    pendingNativeVideo,
    showAttachMenu,
    attachMenuAnchor,
    onAttach,
    onAttachMany,
    removePendingFile,
    cancelPendingFile,
    onAttachmentSend,
    onWebVideoSend,
    clearPendingWebVideo,
    setAttachMenu,
    onAttachPhoto: inert,
    onAttachVideo: inert,
    onAttachFile: inert,
    onNativeVideoSend: inert,
    onNativeVideoCancel: inert,
    onRetry,
    onCancelUpload,
    fileSize: (file: File) => file.size,
  }
}

export type AttachmentComposer = ReturnType<typeof attachmentSender>
