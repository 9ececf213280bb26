// Pending messages as they are shown before the service confirms them, and the frames that send them.
import { replySnapshot } from '@/utils/text/messagePreview'
import type { ChatMessage, Mention } from './messageModel'

export type Frame = { type: 'send_message'; payload: Record<string, unknown> }

export interface Author {
  id: string
  name: string
}

export interface Quote {
  reply_to_id?: string
  reply_to?: ReturnType<typeof replySnapshot>
}

/** The composer's mentions as shown at once: named after the mention's text, and active. */
export function completeMentions(content: string, mentions: readonly Mention[] | undefined): Mention[] {
  return (mentions ?? []).map((m) => ({
    ...m,
    display_name: content.slice(m.start_offset + 1, m.start_offset + m.length),
    is_active: true,
  }))
}

/** What a retry sends of each mention; the service fills in the rest. */
export function reducedMentions(mentions: readonly Mention[] | undefined): Mention[] {
  return (mentions ?? []).map(({ kind, user_id, card_id, start_offset, length }) =>
    withoutAbsent({ kind, user_id, card_id, start_offset, length }) as unknown as Mention,
  )
}

export function quoteOf(message: ChatMessage | null | undefined): Quote {
  if (!message) return {}
  return { reply_to_id: message.id, reply_to: replySnapshot(message as Parameters<typeof replySnapshot>[0]) }
}

export function pendingMessage(fields: {
  id: string
  channelId: string
  author: Author
  now: number
  content?: string
  mentions?: Mention[]
  quote?: Quote
  threadRootId?: string
  extra?: Partial<ChatMessage>
}): ChatMessage {
  return withoutAbsent({
    id: fields.id,
    channel_id: fields.channelId,
    sender_id: fields.author.id,
    sender_name: fields.author.name,
    status: 'pending',
    created_at: new Date(fields.now).toISOString(),
    content: fields.content ?? '',
    mentions: fields.mentions,
    thread_root_id: fields.threadRootId,
    ...fields.quote,
    ...fields.extra,
  }) as ChatMessage
}

export function textFrame(m: ChatMessage): Frame {
  return frame({
    channel_id: m.channel_id,
    content: m.content,
    temp_id: m.id,
    mentions: m.mentions,
    reply_to_id: m.reply_to_id,
    quote: !!m.reply_to_id,
  })
}

export function threadReplyFrame(m: ChatMessage): Frame {
  return frame({
    channel_id: m.channel_id,
    content: m.content,
    temp_id: m.id,
    reply_to_id: m.reply_to_id ?? m.thread_root_id,
    mentions: m.mentions,
  })
}

/** A failed text sent again under the same `temp_id`, so the service stores it once. */
export function retryFrame(m: ChatMessage): Frame {
  const reply = typeof m.thread_root_id === 'string' && m.thread_root_id !== ''
  return frame({
    channel_id: m.channel_id,
    content: m.content,
    reply_to_id: m.reply_to_id ?? (reply ? m.thread_root_id : undefined),
    quote: !!m.reply_to_id && !reply,
    temp_id: m.id,
    mentions: reducedMentions(m.mentions),
  })
}

function frame(payload: Record<string, unknown>): Frame {
  return { type: 'send_message', payload: withoutAbsent(payload) }
}

function withoutAbsent<T extends Record<string, unknown>>(record: T): T {
  for (const key of Object.keys(record)) if (record[key] === undefined || record[key] === null) delete record[key]
  return record
}
