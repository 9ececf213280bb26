// What the chat store tells the channel list about messages, calls and people, as pure changes of
// one record: each answers the changed copy, or null when nothing changes.
import type { Channel, ChannelPeer, LastMessage } from './channelRecords'
import { isFiniteNumber, isRecord, isText, type Json } from './storeSupport'

const textOrNull = (value: unknown) => (isText(value) ? value : null)

export function withLastMessage(channel: Channel, message: Json): Channel | null {
  if (message.thread_root_id || !isFiniteNumber(message.seq)) return null
  const held = channel.last_message?.seq
  if (isFiniteNumber(held) && held >= message.seq) return null
  const last: LastMessage = {
    sender_id: String(message.sender_id ?? ''),
    sender_name: String(message.sender_name ?? ''),
    content: textOrNull(message.content),
    voice_url: textOrNull(message.voice_url),
    file_url: textOrNull(message.file_url),
    file_name: textOrNull(message.file_name),
    file_mime_type: textOrNull(message.file_mime_type),
    kind: isText(message.kind) && message.kind ? message.kind : 'user',
    event_user_name: textOrNull(message.event_user_name),
    call: isRecord(message.call) ? message.call : null,
    seq: message.seq,
    created_at: String(message.created_at ?? ''),
    id: String(message.id ?? ''),
    is_read: false,
  }
  return { ...channel, last_message: last }
}

/** The double tick: the peer read our last message. */
export function withLastMessageRead(channel: Channel, messageId: string, readerId: string): Channel | null {
  const last = channel.last_message
  if (!last || last.id !== messageId || last.is_read || last.sender_id === readerId) return null
  return { ...channel, last_message: { ...last, is_read: true } }
}

export function withCallUpdate(channel: Channel, call: Json): Channel | null {
  const last = channel.last_message
  if (!last?.call || !isText(call.id) || last.call.id !== call.id) return null
  return { ...channel, last_message: { ...last, call } }
}

export function withPeer(channel: Channel, userId: string, change: Partial<ChannelPeer>): Channel | null {
  const peer = channel.peer
  if (!peer || peer.id !== userId) return null
  if (Object.entries(change).every(([key, value]) => peer[key] === value)) return null
  return { ...channel, peer: { ...peer, ...change } }
}
