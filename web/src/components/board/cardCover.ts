// The picture on top of a card: its first image, or its first video that has a still.
import type { Attachment } from '@/stores/boards/boardRecords'

export function coverOf(attachments: readonly Attachment[]): Attachment | null {
  return (
    attachments.find((a) => a.mime_type.startsWith('image/') || (a.mime_type.startsWith('video/') && !!a.thumbnail_url)) ?? null
  )
}

/** The cover's aspect ratio as CSS: its own when both sides are known, else 16 / 9. */
export const coverRatio = (a: Attachment) => (a.width && a.height ? `${a.width} / ${a.height}` : '16 / 9')
