// Reading a server frame: one JSON object with a `type`, and a `payload` object for all but pong.

export interface PongFrame {
  type: 'pong'
  timestamp?: unknown
}

export interface ServerFrame {
  type: string
  payload: Record<string, unknown>
}

export const SERVER_FRAME_TYPES: ReadonlySet<string> = new Set([
  'error',
  'team_deleted',
  'workspace_notification',
  'member_update',
  'new_message',
  'read_receipt',
  'voice_played',
  'voice_heard',
  'link_preview',
  'call_updated',
  'translation_ready',
  'transcript_ready',
  'message_reactions',
  'message_pinned',
  'message_deleted',
  'messages_expired',
  'call_incoming',
  'call_ringing',
  'call_accepted',
  'call_ended',
  'board_notifications_changed',
  'board_membership_changed',
  'board_card_comments_changed',
  'board_import_progress',
  'board_changed',
  'channel_membership_changed',
  'activity',
  'presence',
])

export type ParsedFrame =
  | { kind: 'pong'; frame: PongFrame }
  | { kind: 'frame'; frame: ServerFrame }
  | { kind: 'unknown'; type: string }
  | { kind: 'malformed'; error: unknown }

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value)
}

export function parseServerFrame(data: unknown): ParsedFrame {
  let value: unknown
  try {
    if (typeof data !== 'string') throw new Error('not a text frame')
    value = JSON.parse(data)
  } catch (error) {
    return { kind: 'malformed', error }
  }
  if (!isObject(value) || typeof value.type !== 'string') {
    return { kind: 'malformed', error: new Error('no type') }
  }
  if (value.type === 'pong') return { kind: 'pong', frame: value as unknown as PongFrame }
  if (!SERVER_FRAME_TYPES.has(value.type)) return { kind: 'unknown', type: value.type }
  if (!isObject(value.payload)) return { kind: 'malformed', error: new Error(`${value.type} without payload`) }
  return { kind: 'frame', frame: { type: value.type, payload: value.payload } }
}
