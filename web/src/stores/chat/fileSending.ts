// Files and albums: the pending message is shown at once, the upload runs through the upload
// engine, and the file frame goes out once the bytes are stored. The engine plugs itself in here;
// without it a file send fails visibly and keeps its record for a retry.
import { reactive } from 'vue'
import { isAbortError, isNetworkError } from '@/services/api/apiErrors'
import { progressEaser } from '@/services/upload/progressEasing'
import type { ChatContext } from './chatContext'
import { newLocalId, type Attachment, type ChatMessage, type Mention } from './messageModel'
import { localUrlsOf, revokeObjectUrls } from './messageOrder'
import type { Sending } from './sending'

export interface UploadedFile {
  url: string
  name: string
  size: number
  mime_type: string
}

export interface UploadEngine {
  /** One file under `key` (resumable sessions are the engine's own); progress in percent. */
  upload(
    file: Blob,
    name: string,
    type: string,
    options: { key: string; signal: AbortSignal; chunkSize: number; forceChunked?: boolean; onProgress(percent: number): void },
  ): Promise<UploadedFile>
  uploadThumbnail(thumbnail: Blob | string | undefined, signal: AbortSignal): Promise<string | null>
  /** Deletes on the service every session remembered under `key` or `key:index`. */
  abortSessions(key: string): Promise<void>
}

let engine: UploadEngine | null = null

export function plugUploadEngine(next: UploadEngine | null): void {
  engine = next
}

export interface FileOptions {
  tempId?: string
  threadRootId?: string
  type?: string
  thumbnail?: Blob | string
  thumbnailUrl?: string
  startProgress?: number
  caption?: string
  mentions?: Mention[]
  width?: number
  height?: number
  blurHash?: string
  onProgress?: (percent: number) => void
  forceChunked?: boolean
}

export interface AlbumItem {
  blob: Blob
  name: string
  type?: string
  thumbnail?: Blob | string
  thumbnailUrl?: string
  width?: number
  height?: number
  blurHash?: string
}

export interface AlbumOptions {
  caption?: string
  mentions?: Mention[]
  threadRootId?: string
  tempId?: string
}

const OCTET = 'application/octet-stream'
const clamp = (n: number) => Math.min(100, Math.max(0, n))

export function createFileSending(ctx: ChatContext, sending: Sending, channelHolding: (id: string) => string) {
  const { deps } = ctx
  const uploadProgress = reactive<Record<string, number>>({})
  const uploadItemProgress = reactive<Record<string, number[]>>({})
  const controllers = new Map<string, AbortController>()
  const failedFiles = reactive<Record<string, { blob: Blob; name: string; options: FileOptions; offline: boolean }>>({})
  const failedAlbums = reactive<Record<string, { items: AlbumItem[]; options: AlbumOptions; offline: boolean }>>({})
  // Frames sent and not yet echoed: a send the service refuses goes again without a new upload.
  const sentFrames = new Map<string, Record<string, unknown>>()
  // Object URLs of the local files a sent message showed until the service's copy replaces it.
  const retiredUrls = new Map<string, string[]>()

  function channelFor(tempId?: string, rootId?: string): string {
    return (tempId && channelHolding(tempId)) || (rootId && channelHolding(rootId)) || ctx.activeChannelId()
  }

  function pending(id: string, channelId: string, rootId: string | undefined, caption: string, extra: Partial<ChatMessage>) {
    const { threadRootId, ...quote } = sending.takeQuote(rootId)
    const m: ChatMessage = {
      id,
      channel_id: channelId,
      sender_id: sending.author().id,
      sender_name: sending.author().name,
      status: 'pending',
      created_at: new Date(deps.now()).toISOString(),
      content: caption,
      ...(threadRootId ? { thread_root_id: threadRootId } : {}),
      ...quote,
      ...extra,
    }
    sending.insertPending(channelId, m)
    return m
  }

  function addPendingFile(
    id: string,
    file: Blob | string,
    name: string,
    type?: string,
    options: { caption?: string; threadRootId?: string; thumbnailUrl?: string; width?: number; height?: number; blurHash?: string } = {},
  ): string {
    const url = typeof file === 'string' ? file : URL.createObjectURL(file)
    pending(id, channelFor(undefined, options.threadRootId), options.threadRootId, options.caption ?? '', {
      file_url: url,
      file_name: name,
      file_size: typeof file === 'string' ? undefined : file.size,
      file_mime_type: type || OCTET,
      file_thumbnail_url: options.thumbnailUrl,
      file_width: options.width,
      file_height: options.height,
      file_blur_hash: options.blurHash,
    })
    return url
  }

  function addPendingAlbum(id: string, items: AlbumItem[], options: { caption?: string; threadRootId?: string } = {}): string[] {
    const urls = items.map((item) => URL.createObjectURL(item.blob))
    const attachments: Attachment[] = items.map((item, index) => ({
      id: `${id}-${index}`,
      position: index,
      url: urls[index],
      name: item.name,
      size: item.blob.size,
      mime_type: item.type || OCTET,
      thumbnail_url: item.thumbnailUrl,
      width: item.width,
      height: item.height,
      blur_hash: item.blurHash,
    }))
    const first = attachments[0]
    pending(id, channelFor(undefined, options.threadRootId), options.threadRootId, options.caption ?? '', {
      attachments,
      file_url: first?.url,
      file_name: first?.name,
      file_size: first?.size,
      file_mime_type: first?.mime_type,
      file_thumbnail_url: first?.thumbnail_url,
      file_width: first?.width,
      file_height: first?.height,
      file_blur_hash: first?.blur_hash,
    })
    return urls
  }

  function addPendingVoice(id: string, duration: number, waveform: number[], channelId?: string, rootId?: string): void {
    pending(id, channelId || channelFor(undefined, rootId), rootId, '', { voice_duration: duration, voice_waveform: waveform })
  }

  function quoteFields(m: ChatMessage | undefined) {
    const reply = m?.reply_to_id ?? undefined
    return { reply_to_id: reply, quote: !!reply && !m?.thread_root_id }
  }

  function sendFrame(id: string, payload: Record<string, unknown>): void {
    for (const key of Object.keys(payload)) if (payload[key] === undefined || payload[key] === null) delete payload[key]
    sentFrames.set(id, payload)
    deps.socket.sendOrQueue({ type: 'send_message', payload })
  }

  /**
   * The send may still go out: not cancelled, and the team it was made in is still the current one
   * (the socket now belongs to the current team). Answers the message's local copies.
   */
  function stillWanted(id: string, controller: AbortController, team: string | null): ChatMessage[] {
    if (controller.signal.aborted || ctx.teamId() !== team) return []
    return sending.localCopies(id)
  }

  /** The local files' object URLs stay until the service's copy replaces the message. */
  function retireLocalUrls(id: string, copies: ChatMessage[]): void {
    const urls = new Set(copies.flatMap(localUrlsOf))
    if (urls.size) retiredUrls.set(id, [...(retiredUrls.get(id) ?? []), ...urls])
  }

  function releaseRetired(id: string): void {
    const urls = retiredUrls.get(id)
    if (!urls) return
    retiredUrls.delete(id)
    revokeObjectUrls(urls)
  }

  const thumbnailUpload = (thumbnail: Blob | string | undefined, signal: AbortSignal) =>
    (engine?.uploadThumbnail(thumbnail, signal) ?? Promise.resolve(null)).catch(() => null)

  async function sendFile(file: Blob, name: string, options: FileOptions = {}): Promise<void> {
    const channelId = channelFor(options.tempId, options.threadRootId)
    const id = options.tempId || newLocalId(deps.now())
    if (!options.tempId) addPendingFile(id, file, name, options.type, { ...options })
    const type = options.type || OCTET
    const start = clamp(options.startProgress ?? 0)
    uploadProgress[id] = start
    deps.peers.startSending(channelId, id)
    const controller = new AbortController()
    controllers.set(id, controller)
    const team = ctx.teamId()
    const thumbnail = thumbnailUpload(options.thumbnail, controller.signal)
    // The upload's own percent covers what is left after an earlier step such as compression.
    const easer = progressEaser(file.size, start, (percent) => {
      uploadProgress[id] = percent
      options.onProgress?.(percent)
    })
    try {
      if (!engine) throw new Error('uploads are not available')
      let uploaded: UploadedFile
      try {
        uploaded = await engine.upload(file, name, type, {
          key: id,
          signal: controller.signal,
          chunkSize: ctx.config.value.uploadChunkSize,
          forceChunked: options.forceChunked,
          onProgress: (percent) => easer.update(percent),
        })
      } catch (error) {
        console.warn('[sendFile] upload request failed', id, name, type, file.size, String(error))
        throw error
      }
      const thumbUrl = (await thumbnail) ?? options.thumbnailUrl
      const copies = stillWanted(id, controller, team)
      if (copies.length === 0) return
      retireLocalUrls(id, copies)
      for (const m of copies) Object.assign(m, { file_url: uploaded.url, file_size: uploaded.size, file_mime_type: uploaded.mime_type, ...(thumbUrl ? { file_thumbnail_url: thumbUrl } : {}) })
      sendFrame(id, {
        channel_id: channelId,
        content: (options.caption ?? '').trim(),
        mentions: options.mentions ?? [],
        file_url: uploaded.url,
        file_name: uploaded.name,
        file_size: uploaded.size,
        file_mime_type: uploaded.mime_type,
        file_thumbnail_url: thumbUrl,
        file_width: options.width,
        file_height: options.height,
        file_blur_hash: options.blurHash,
        temp_id: id,
        ...quoteFields(copies[0]),
      })
      delete failedFiles[id]
    } catch (error) {
      if (!controller.signal.aborted && !isAbortError(error)) {
        sending.markFailed(id)
        failedFiles[id] = { blob: file, name, options: { ...options, tempId: id }, offline: isNetworkError(error) }
      }
      throw error
    } finally {
      deps.peers.stopSending(channelId, id)
      easer.finish()
      delete uploadProgress[id]
      controllers.delete(id)
    }
  }

  async function sendAlbum(items: AlbumItem[], options: AlbumOptions = {}): Promise<void> {
    if (items.length === 0) return
    const channelId = channelFor(options.tempId, options.threadRootId)
    const id = options.tempId || newLocalId(deps.now())
    if (!options.tempId) addPendingAlbum(id, items, options)
    uploadProgress[id] = 0
    uploadItemProgress[id] = items.map(() => 0)
    deps.peers.startSending(channelId, id)
    const controller = new AbortController()
    controllers.set(id, controller)
    const team = ctx.teamId()
    const total = items.reduce((sum, item) => sum + item.blob.size, 0)
    const thumbs = items.map((item) => thumbnailUpload(item.thumbnail, controller.signal).then((url) => url ?? item.thumbnailUrl))
    try {
      if (!engine) throw new Error('uploads are not available')
      const uploaded: UploadedFile[] = []
      let done = 0
      for (const [index, item] of items.entries()) {
        if (controller.signal.aborted) return
        uploaded.push(
          await engine.upload(item.blob, item.name, item.type || OCTET, {
            key: `${id}:${index}`,
            signal: controller.signal,
            chunkSize: ctx.config.value.uploadChunkSize,
            onProgress: (percent) => {
              uploadItemProgress[id][index] = clamp(percent)
              uploadProgress[id] = total > 0 ? clamp(((done + (percent / 100) * item.blob.size) / total) * 100) : clamp(percent)
            },
          }),
        )
        done += item.blob.size
        uploadItemProgress[id][index] = 100
      }
      const thumbUrls = await Promise.all(thumbs)
      const copies = stillWanted(id, controller, team)
      if (copies.length === 0) return
      const attachments = uploaded.map((u, index) => ({
        id: `${id}-${index}`,
        position: index,
        url: u.url,
        name: u.name,
        size: u.size,
        mime_type: u.mime_type,
        thumbnail_url: thumbUrls[index],
        width: items[index].width,
        height: items[index].height,
        blur_hash: items[index].blurHash,
      }))
      retireLocalUrls(id, copies)
      for (const m of copies) {
        Object.assign(m, { attachments, file_url: uploaded[0].url, file_name: uploaded[0].name, file_size: uploaded[0].size, file_mime_type: uploaded[0].mime_type })
      }
      sendFrame(id, {
        channel_id: channelId,
        content: (options.caption ?? '').trim(),
        mentions: options.mentions ?? [],
        attachments: attachments.map(({ id: _id, position: _p, ...rest }) => rest),
        temp_id: id,
        ...quoteFields(copies[0]),
      })
      delete failedAlbums[id]
    } catch (error) {
      if (!controller.signal.aborted && !isAbortError(error)) {
        sending.markFailed(id)
        failedAlbums[id] = { items, options: { ...options, tempId: id }, offline: isNetworkError(error) }
      }
      throw error
    } finally {
      deps.peers.stopSending(channelId, id)
      delete uploadProgress[id]
      delete uploadItemProgress[id]
      controllers.delete(id)
    }
  }

  function cancelUpload(id: string): void {
    controllers.get(id)?.abort()
    sending.discardLocal(id)
    void engine?.abortSessions(id).catch(() => undefined)
    delete uploadProgress[id]
    delete uploadItemProgress[id]
    delete failedFiles[id]
    delete failedAlbums[id]
    sentFrames.delete(id)
    releaseRetired(id)
  }

  const refusedFrame = (id: string) =>
    sentFrames.has(id) && sending.localCopies(id).some((m) => m.status === 'failed')

  const hasFailedFile = (id: string) => id in failedFiles || id in failedAlbums || refusedFrame(id)

  /** A file or album the service refused after its upload: its frame goes again as it was. */
  function resendFrame(id: string): void {
    const payload = sentFrames.get(id)!
    for (const m of sending.localCopies(id)) m.status = 'pending'
    deps.socket.sendOrQueue({ type: 'send_message', payload })
  }

  async function retryFile(id: string): Promise<void> {
    if (controllers.has(id)) return
    if (!(id in failedFiles) && !(id in failedAlbums) && refusedFrame(id)) return resendFrame(id)
    const album = failedAlbums[id]
    const file = failedFiles[id]
    if (!album && !file) return
    delete failedAlbums[id]
    delete failedFiles[id]
    const copies = sending.localCopies(id)
    if (copies.length === 0) return
    for (const m of copies) m.status = 'pending'
    try {
      if (album) await sendAlbum(album.items, album.options)
      else await sendFile(file!.blob, file!.name, file!.options)
    } catch {
      // Recorded as failed again by the send itself.
    }
  }

  async function retryFailedFiles(): Promise<void> {
    const ids = [...Object.keys(failedFiles).filter((id) => failedFiles[id].offline), ...Object.keys(failedAlbums).filter((id) => failedAlbums[id].offline)]
    for (const id of ids) await retryFile(id)
  }

  /** The echo confirmed the message: its progress, its frame and its local files' URLs go. */
  function settle(tempId: string): void {
    delete uploadProgress[tempId]
    delete uploadItemProgress[tempId]
    sentFrames.delete(tempId)
    releaseRetired(tempId)
  }

  function resetUploads(): void {
    for (const controller of controllers.values()) controller.abort()
    controllers.clear()
    sentFrames.clear()
    for (const id of [...retiredUrls.keys()]) releaseRetired(id)
    for (const record of [uploadProgress, uploadItemProgress, failedFiles, failedAlbums]) {
      for (const key of Object.keys(record)) delete (record as Record<string, unknown>)[key]
    }
  }

  return {
    uploadProgress,
    uploadItemProgress,
    failedFiles,
    failedAlbums,
    addPendingFile,
    addPendingAlbum,
    addPendingVoice,
    sendFile,
    sendAlbum,
    cancelUpload,
    hasFailedFile,
    retryFile,
    retryFailedFiles,
    settle,
    resetUploads,
  }
}
