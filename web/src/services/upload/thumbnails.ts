// Images before they are sent: a smaller copy for upload and a thumbnail, and the thumbnail's upload.
import { isAbortError } from '@/services/api/apiErrors'
import { adoptLocalFile } from '@/services/download/downloads'
import { decodeImage, drawAsJpeg, fitWithin } from './imageCanvas'
import { isUploadCancelled } from './uploadErrors'
import { uploadFile } from './uploader'

export { fitWithin } from './imageCanvas'

const KIB = 1024
export const SHRINK_ABOVE_BYTES = 300 * KIB
export const SHRINK_SIDE = 1280
export const SHRINK_QUALITY = 0.8
export const THUMBNAIL_FROM_BYTES = 100 * KIB
export const THUMBNAIL_SIDE = 480
export const THUMBNAIL_QUALITY = 0.7
/** Types a canvas would flatten: animation and vector drawings are sent as they are. */
const NEVER_REDRAWN = new Set(['image/gif', 'image/svg+xml'])

export interface PreparedImage {
  blob: Blob
  thumbnail?: Blob
}

export async function prepareImage(file: Blob, shrink: boolean, thumbnailSide = THUMBNAIL_SIDE): Promise<PreparedImage> {
  const type = (file.type || '').toLowerCase()
  if (!type.startsWith('image/') || NEVER_REDRAWN.has(type)) return { blob: file }
  const wantShrink = shrink && file.size > SHRINK_ABOVE_BYTES
  const wantThumbnail = file.size >= THUMBNAIL_FROM_BYTES
  if (!wantShrink && !wantThumbnail) return { blob: file }

  // An image this engine cannot decode (HEIC here) is sent as it is rather than not at all.
  const image = await decodeImage(file)
  if (!image) return { blob: file }
  try {
    let blob: Blob = file
    if (wantShrink) {
      const size = fitWithin(image.width, image.height, SHRINK_SIDE, SHRINK_SIDE)
      const shrunk = await drawAsJpeg(image, size.width, size.height, SHRINK_QUALITY)
      if (shrunk && shrunk.size < file.size) blob = shrunk
    }
    let thumbnail: Blob | undefined
    if (wantThumbnail && Math.max(image.width, image.height) > thumbnailSide) {
      const size = fitWithin(image.width, image.height, thumbnailSide, thumbnailSide)
      thumbnail = (await drawAsJpeg(image, size.width, size.height, THUMBNAIL_QUALITY)) ?? undefined
    }
    return thumbnail ? { blob, thumbnail } : { blob }
  } finally {
    image.release()
  }
}

/** A page source for stored image text: URLs as they are, bare base64 as a data URL. */
export function toImageSrc(text: string | null | undefined, mimeType = 'image/jpeg'): string | undefined {
  if (!text) return undefined
  if (/^(data|http|https|file|blob):/i.test(text)) return text
  return `data:${mimeType};base64,${text}`
}

export function dataUrlToBlob(dataUrl: string): Blob {
  const pieces = dataUrl.split(',')
  if (pieces.length !== 2) throw new Error('Invalid data URL')
  const [head, data] = pieces
  const type = /:(.*?);/.exec(head)?.[1] || 'application/octet-stream'
  const binary = atob(data)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return new Blob([bytes], { type })
}

/** The thumbnail's URL once uploaded (and kept in the file cache); nothing when there is none or it failed. */
export async function uploadThumbnail(team: string, thumbnail: Blob | string | null | undefined, signal?: AbortSignal): Promise<string | undefined> {
  if (!thumbnail) return undefined
  if (typeof thumbnail === 'string' && !thumbnail.startsWith('data:')) return undefined
  try {
    let blob = typeof thumbnail === 'string' ? dataUrlToBlob(thumbnail) : thumbnail
    if (typeof thumbnail === 'string') {
      const reduced = await prepareImage(blob, false, 960)
      if (reduced.thumbnail) blob = reduced.thumbnail
    }
    const uploaded = await uploadFile(team, blob, 'thumbnail.jpg', blob.type || 'image/jpeg', undefined, signal)
    if (!uploaded?.url) return undefined
    await adoptLocalFile(uploaded.url, blob, { name: 'thumbnail.jpg', mimeType: blob.type || 'image/jpeg', kind: 'thumbnail' })
    return uploaded.url
  } catch (error) {
    if (!signal?.aborted && !isAbortError(error) && !isUploadCancelled(error)) console.warn('[thumbnail] upload failed', error)
    return undefined
  }
}
