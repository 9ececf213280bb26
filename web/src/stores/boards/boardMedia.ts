// Board media: warming the file cache with a document's files, and the team's background photos.
import { autoDownload, prefetchFiles, warmIndex } from '@/services/download/downloads'
import { placeholderFromImage, prepareImage, uploadFile } from '@/services/upload'
import { extensionForType } from '@/utils/text/fileKinds'
import type { Attachment } from './boardRecords'

const PROBE_TIMEOUT_MS = 5000

export async function boardPrefetch(attachments: readonly Attachment[]): Promise<void> {
  if (attachments.length === 0) return
  await warmIndex(attachments.flatMap((a) => [a.url, a.thumbnail_url]))
  const thumbnails = attachments.filter((a) => a.thumbnail_url)
  await prefetchFiles(
    thumbnails.map((a) => ({ url: a.thumbnail_url!, name: 'thumbnail.jpg', mimeType: 'image/jpeg', kind: 'thumbnail', priority: 'low' })),
  )
  for (const a of attachments) {
    if (!a.thumbnail_url && a.mime_type?.startsWith('image/')) void autoDownload(a.url, a.name, a.mime_type, a.size)
  }
}

export interface ImageProbe {
  width?: number
  height?: number
  blurHash?: string
}

/** The natural size and placeholder hash of an image file; {} when it cannot be read in time. */
export function probeImage(file: Blob): Promise<ImageProbe> {
  return new Promise((resolve) => {
    const url = URL.createObjectURL(file)
    const image = new Image()
    let done = false
    const finish = (answer: ImageProbe) => {
      if (done) return
      done = true
      clearTimeout(timer)
      URL.revokeObjectURL(url)
      resolve(answer)
    }
    const timer = setTimeout(() => finish({}), PROBE_TIMEOUT_MS)
    image.onload = () =>
      finish(image.naturalWidth ? { width: image.naturalWidth, height: image.naturalHeight, blurHash: placeholderFromImage(image) } : {})
    image.onerror = () => finish({})
    image.src = url
  })
}

const extensionOf = (blob: Blob) => extensionForType(blob.type) || 'jpg'

/** Uploads a photo for the background library; answers the body that registers it. */
export async function uploadBackgroundPhoto(team: string, file: File) {
  const prepared = await prepareImage(file, true)
  const image = prepared.blob
  const thumbnail = prepared.thumbnail
  const [uploaded, thumb, probe] = await Promise.all([
    uploadFile(team, image, `background.${extensionOf(image)}`, image.type || undefined),
    thumbnail ? uploadFile(team, thumbnail, `background-thumb.${extensionOf(thumbnail)}`, thumbnail.type || undefined) : null,
    probeImage(image),
  ])
  return {
    url: uploaded.url,
    name: uploaded.name,
    size: uploaded.size,
    mime_type: uploaded.mime_type,
    thumbnail_url: thumb?.url ?? null,
    blur_hash: probe.blurHash ?? null,
  }
}
