// How a message's attachments are read: the album's own list, else one mirror of the legacy file fields.
import { isImageType, isVideoType } from '@/utils/text/fileKinds'
import type { Attachment, Message } from './messageModel'

/** An attachment with every field the view draws filled in. */
export interface AttachmentView {
  id: string
  position: number
  url: string
  name: string
  size: number
  mime_type: string
  thumbnail_url?: string | null
  width?: number | null
  height?: number | null
  blur_hash?: string | null
}

function view(a: Attachment, index: number): AttachmentView {
  return {
    ...a,
    id: a.id ?? `${index}:${a.url}`,
    position: a.position ?? index,
    name: a.name || 'file',
    size: a.size || 0,
    mime_type: a.mime_type || 'application/octet-stream',
  }
}

export function attachmentsOf(m: Message): AttachmentView[] {
  if (Array.isArray(m.attachments) && m.attachments.length > 0) return m.attachments.map(view)
  if (!m.file_url) return []
  return [
    {
      id: `mirror:${m.file_url}`,
      position: 0,
      url: m.file_url,
      name: m.file_name || 'file',
      size: m.file_size || 0,
      mime_type: m.file_mime_type || 'application/octet-stream',
      thumbnail_url: m.file_thumbnail_url,
      width: m.file_width,
      height: m.file_height,
      blur_hash: m.file_blur_hash,
    },
  ]
}

export const isAlbum = (m: Message) => attachmentsOf(m).length > 1
export const isMediaAttachment = (a: AttachmentView) => isImageType(a.mime_type) || isVideoType(a.mime_type)
export const isImageFile = (m: Message) => !!m.file_url && isImageType(m.file_mime_type)
export const isVideoFile = (m: Message) => !!m.file_url && isVideoType(m.file_mime_type)
/** An album, or a single image or video. */
export const isMediaMessage = (m: Message) => isAlbum(m) || isImageFile(m) || isVideoFile(m)
export const isVoiceNote = (m: Message) => !!m.voice_url || (m.status === 'pending' && m.voice_duration != null)
