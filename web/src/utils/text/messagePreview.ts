// One-line previews of messages, quotes and last messages, and the legacy single-file tests.
import { flattenCode } from './messageTokenizer'
import type { Translate } from './translate'

/** Any record with a message's content and file fields: messages, quotes, last messages, card sources. */
export interface PreviewSource {
  id?: string
  sender_name?: string | null
  content?: string | null
  voice_url?: string | null
  file_url?: string | null
  file_name?: string | null
  file_mime_type?: string | null
  file_thumbnail_url?: string | null
  attachment_count?: number | null
  attachments?: unknown[] | null
}

export const isImageMessage = (m: PreviewSource) => (m.file_mime_type ?? '').startsWith('image/')
export const isVideoMessage = (m: PreviewSource) => (m.file_mime_type ?? '').startsWith('video/')
export const isVoiceMessage = (m: PreviewSource) => !!m.voice_url

function attachmentCount(m: PreviewSource): number {
  if (typeof m.attachment_count === 'number') return m.attachment_count
  return Array.isArray(m.attachments) ? m.attachments.length : 0
}

/** What a reply stores about the message it quotes. */
export function replySnapshot(m: PreviewSource & { id: string }) {
  return {
    id: m.id,
    sender_name: m.sender_name ?? '',
    content: m.content ?? '',
    voice_url: m.voice_url ?? null,
    file_url: m.file_url ?? null,
    file_name: m.file_name ?? null,
    file_mime_type: m.file_mime_type ?? null,
    file_thumbnail_url: m.file_thumbnail_url ?? null,
    attachment_count: attachmentCount(m),
  }
}

export function previewText(m: PreviewSource, t: Translate): string {
  const content = m.content ?? ''
  if (/\S/.test(content)) return flattenCode(content).trim()
  if (m.voice_url) return t('chat.voiceUploading')
  const count = attachmentCount(m)
  if (count > 1) {
    const key = isImageMessage(m) ? 'chat.albumPhotos' : isVideoMessage(m) ? 'chat.albumVideos' : 'chat.albumFiles'
    return t(key, { count }, count)
  }
  if (isImageMessage(m)) return t('chat.attachPhoto')
  if (isVideoMessage(m)) return t('chat.attachVideo')
  if (m.file_url) return m.file_name || t('chat.attachFileMenu')
  return t('chat.messagePlaceholder')
}

export function previewThumbnail(m: PreviewSource): string | undefined {
  if (isImageMessage(m)) return m.file_thumbnail_url || m.file_url || undefined
  if (isVideoMessage(m)) return m.file_thumbnail_url || undefined
  return undefined
}
