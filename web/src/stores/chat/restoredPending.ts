// The pending message shown again for a send the service has not answered yet, read back from the
// frame kept in the outbox (after a relaunch, or after the team's messages were reset).
import type { Attachment, ChatMessage, Mention } from './messageModel'
import { pendingMessage, type Author, type Quote } from './sendFrames'

export interface KeptFrame {
  payload: Record<string, unknown>
  createdAt: number
}

const text = (v: unknown): string | undefined => (typeof v === 'string' && v !== '' ? v : undefined)
const num = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined)

/** Fields of file, album and voice messages that the frame and the message name alike. */
const CARRIED = [
  'file_url', 'file_name', 'file_size', 'file_mime_type', 'file_thumbnail_url', 'file_width', 'file_height',
  'file_blur_hash', 'voice_url', 'voice_duration', 'voice_waveform',
] as const

export interface FrameOrigin {
  messageId: string
  channelId: string
  /** The quoted message; for a thread reply, the root or a reply of the thread. */
  replyToId?: string
  /** A thread reply: its frame names the root or a quoted reply, but never quotes in the channel. */
  inThread: boolean
}

/** What a kept `send_message` frame says about its message; null for anything else. */
export function originOf(frame: Record<string, unknown>): FrameOrigin | null {
  if (frame.type !== 'send_message') return null
  const p = frame.payload as Record<string, unknown> | undefined
  const messageId = text(p?.temp_id)
  const channelId = text(p?.channel_id)
  if (!p || !messageId || !channelId) return null
  const replyToId = text(p.reply_to_id)
  // In a channel `quote` is true exactly when a message is quoted.
  return { messageId, channelId, replyToId, inThread: !!replyToId && p.quote !== true }
}

export function pendingFromFrame(
  kept: KeptFrame,
  origin: FrameOrigin,
  author: Author,
  place: { threadRootId?: string; quote: Quote },
): ChatMessage {
  const p = kept.payload.payload as Record<string, unknown>
  const extra: Record<string, unknown> = {}
  for (const key of CARRIED) if (p[key] !== undefined && p[key] !== null) extra[key] = p[key]
  if (Array.isArray(p.attachments)) {
    extra.attachments = (p.attachments as Attachment[]).map((a, index) => ({ ...a, id: `${origin.messageId}-${index}`, position: index }))
  }
  return pendingMessage({
    id: origin.messageId,
    channelId: origin.channelId,
    author,
    now: num(kept.createdAt) ?? Date.now(),
    content: typeof p.content === 'string' ? p.content : '',
    mentions: Array.isArray(p.mentions) ? (p.mentions as Mention[]) : undefined,
    quote: place.quote,
    threadRootId: place.threadRootId,
    extra: extra as Partial<ChatMessage>,
  })
}
