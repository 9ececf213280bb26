// The message record as the conversation view reads it. The chat store owns this model; until its
// types land this is the only copy, and it goes when they do.
import type { MentionRecord } from '@/utils/text/messageTokenizer'
import type { CallRecord } from '@/utils/text/systemMessages'

export type MessageStatusValue = 'pending' | 'sent' | 'failed'

export interface Attachment {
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

export interface ReactionUser {
  id: string
  name: string
  avatar_url?: string | null
}

export interface Reaction {
  emoji: string
  count: number
  reacted?: boolean
  users?: ReactionUser[]
}

export interface Mention extends MentionRecord {
  kind: 'user' | 'card' | 'everyone' | string
  card_title?: string | null
  display_name?: string | null
  is_active?: boolean
}

export interface LinkPreview {
  status?: 'loading' | 'ready' | 'failed'
  url?: string | null
  title?: string | null
  description?: string | null
  site_name?: string | null
  image?: string | null
  favicon?: string | null
}

export interface ReplySummary {
  id: string
  sender_name?: string | null
  content?: string | null
  voice_url?: string | null
  file_url?: string | null
  file_name?: string | null
  file_mime_type?: string | null
  file_thumbnail_url?: string | null
  attachment_count?: number | null
}

export interface Message {
  id: string
  channel_id?: string
  seq?: number
  sender_id?: string
  sender_name?: string
  sender_is_active?: boolean
  sender_avatar_url?: string | null
  content?: string
  created_at?: string
  status?: MessageStatusValue
  temp_id?: string
  voice_url?: string | null
  voice_duration?: number | null
  voice_waveform?: number[] | null
  file_url?: string | null
  file_name?: string | null
  file_size?: number | null
  file_mime_type?: string | null
  file_thumbnail_url?: string | null
  file_width?: number | null
  file_height?: number | null
  file_blur_hash?: string | null
  attachments?: Attachment[] | null
  link_url?: string | null
  link_preview?: LinkPreview | null
  reply_to_id?: string | null
  reply_to?: ReplySummary | null
  thread_root_id?: string | null
  reply_count?: number
  last_reply_at?: string | null
  read_by?: string[]
  reactions?: Reaction[]
  mentions?: Mention[]
  kind?: string
  event_user_id?: string | null
  event_user_name?: string | null
  pinned_at?: string | null
  pinned_by?: string | null
  call?: (CallRecord & { id: string }) | null
  expires_at?: string | null
  played?: boolean
  played_by_others?: boolean
}

export type TranslationStatus = 'loading' | 'ready' | 'failed' | 'too_long'

export interface TranslationRecord {
  status: TranslationStatus
  text?: string
  sourceLang?: string | null
  error?: string | null
}

export interface TranslationState {
  translations: Record<string, TranslationRecord | undefined>
  transcript?: TranslationRecord | null
  expanded?: boolean
  stage?: 'transcribing' | 'translating' | null
}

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
