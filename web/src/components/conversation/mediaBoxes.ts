// Sizes of image boxes and album grids, shared by the bubble and the list's height estimates.
import type { AttachmentView as Attachment } from './attachmentList'
import { isMediaAttachment } from './attachmentList'

export const ALBUM_WIDTH = 260
const ALBUM_TILE = (ALBUM_WIDTH - 2) / 2
export const DOC_ROW = 44

function aspectOf(w?: number | null, h?: number | null): number {
  return w && h && w > 0 && h > 0 ? w / h : 4 / 3
}

export function imageBox(w?: number | null, h?: number | null): { width: number; height: number; aspect: number } {
  const aspect = aspectOf(w, h)
  const width = Math.round(Math.min(260, 320 * aspect))
  return { width, height: Math.round(width / aspect), aspect }
}

export function albumParts(attachments: Attachment[]): { media: Attachment[]; files: Attachment[] } {
  const media: Attachment[] = []
  const files: Attachment[] = []
  for (const a of attachments) (isMediaAttachment(a) ? media : files).push(a)
  return { media, files }
}

/** Height of the tile grid for the first four media. */
export function albumMediaHeight(media: Attachment[]): number {
  const shown = media.slice(0, 4)
  if (shown.length === 0) return 0
  const aspects = shown.map((a) => aspectOf(a.width, a.height)).sort((a, b) => a - b)
  const median = aspects[Math.floor((aspects.length - 1) / 2)]
  const ar = Math.min(16 / 9, Math.max(0.8, median))
  if (shown.length === 1) return Math.round(ALBUM_WIDTH / ar)
  if (shown.length === 2) return Math.round(ALBUM_TILE / ar)
  return 2 * Math.round(ALBUM_TILE / ar) + 2
}

export function albumHeight(attachments: Attachment[]): number {
  const { media, files } = albumParts(attachments)
  const mediaPart = albumMediaHeight(media)
  const filePart = files.length > 0 ? files.length * DOC_ROW + (files.length - 1) * 4 : 0
  return mediaPart + (mediaPart > 0 && filePart > 0 ? 4 : 0) + filePart
}
