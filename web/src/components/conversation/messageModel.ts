
// The message record and its parts are the chat store's; these are the view's names for them.
import type { ChatMessage } from '@/stores/chat/messageModel'
import type { PreviewSource } from '@/utils/text/messagePreview'

export type {
  Attachment,
  Reaction,
  ReactionUser,
  Mention,
  MessageStatus as MessageStatusValue,
} from '@/stores/chat/messageModel'
export type { TranslationEntry as TranslationState, TranslationResult as TranslationRecord, TranslationStatus } from '@/stores/chat/translations'

/** The store's record with the single-file and voice fields that the view reads typed. */
export type Message = ChatMessage & {
  file_name?: string | null
  file_size?: number | null
  file_mime_type?: string | null
  file_thumbnail_url?: string | null
  file_width?: number | null
  file_height?: number | null
  file_blur_hash?: string | null
  voice_duration?: number | null
  voice_waveform?: number[] | null
}

/** How the view reads a message's `link_preview`. */
export interface LinkPreview {
  status?: 'loading' | 'ready' | 'failed'
  url?: string | null
  title?: string | null
  description?: string | null
  site_name?: string | null
  image?: string | null
  favicon?: string | null
}

/** How the view reads a message's `reply_to`, the summary of the quoted message. */
export type ReplySummary = PreviewSource & { id: string }

/** Payload of "open-file", "save-file" and "install-file". */
export interface FileDescriptor {
  url: string
  name: string
  mimeType: string
  thumbnailUrl?: string | null
  size: number
}

export interface Point {
  x: number
  y: number
}

/** Payload of "show-menu". */
export interface MenuRequest {
  id: string
  anchor: HTMLElement
  point?: Point
  selection?: string
}
