// How a message record is written to a row and read back; rows of the wrong shape lose only those fields.
import { MESSAGE_COLUMNS } from './schema'
import type { Row, SqlValue } from './sqliteDriver'
import { jsonText } from './sqlBatches'

/** The message record as the cache sees it; the chat store's record has at least these fields. */
export interface CachedMessage {
  id: string
  channel_id: string
  seq: number
  sender_id: string
  created_at: string
  status?: 'pending' | 'sent' | 'failed'
  [field: string]: unknown
}

const TEXT_FIELDS = [
  'sender_name', 'content', 'voice_url', 'file_url', 'file_name', 'file_mime_type', 'file_thumbnail_url',
  'link_url', 'reply_to_id', 'thread_root_id', 'last_reply_at', 'event_user_id', 'event_user_name',
  'pinned_at', 'pinned_by', 'file_blur_hash', 'sender_avatar_url', 'expires_at',
] as const
const NUMBER_FIELDS = ['voice_duration', 'file_size', 'reply_count', 'file_width', 'file_height'] as const
const FLAG_FIELDS = ['sender_is_active', 'played', 'played_by_others'] as const
const JSON_FIELDS = ['voice_waveform', 'link_preview', 'reply_to', 'read_by', 'reactions', 'mentions', 'call'] as const
const SYSTEM_KINDS = new Set(['user', 'member_added', 'member_removed', 'member_left', 'auto_delete_changed', 'call'])

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

const JSON_SHAPES: Record<string, (v: unknown) => boolean> = {
  voice_waveform: (v) => Array.isArray(v) && v.every((n) => typeof n === 'number'),
  attachments: (v) => Array.isArray(v),
  link_preview: isObject,
  reply_to: isObject,
  call: isObject,
  read_by: (v) => Array.isArray(v) && v.every((s) => typeof s === 'string'),
  reactions: (v) => Array.isArray(v) && v.every((r) => isObject(r) && typeof r.emoji === 'string'),
  mentions: (v) =>
    Array.isArray(v) &&
    v.every(
      (m) =>
        isObject(m) && typeof m.kind === 'string' && typeof m.start_offset === 'number' && typeof m.length === 'number',
    ),
}

const startsBlob = (v: unknown) => typeof v === 'string' && v.startsWith('blob:')

/** Only confirmed messages of the service are cached; local copies and blob: files never are. */
export function isCacheable(m: CachedMessage): boolean {
  if (typeof m.seq !== 'number' || !(m.seq > 0)) return false
  if (m.status === 'pending' || m.status === 'failed') return false
  if (typeof m.id !== 'string' || !m.id || m.id.startsWith('local-')) return false
  if (startsBlob(m.voice_url) || startsBlob(m.file_url) || startsBlob(m.file_thumbnail_url)) return false
  const attachments = Array.isArray(m.attachments) ? m.attachments : []
  return !attachments.some((a) => isObject(a) && startsBlob(a.url))
}

function scalar(v: unknown): SqlValue {
  return typeof v === 'string' || typeof v === 'number' ? v : null
}

function flag(v: unknown): SqlValue {
  return typeof v === 'boolean' ? (v ? 1 : 0) : null
}

/** Values in the order of MESSAGE_COLUMNS, filed under `channelId`. */
export function messageRowValues(m: CachedMessage, channelId: string, now: number): SqlValue[] {
  return MESSAGE_COLUMNS.map((column) => {
    if (column === 'channel_id') return channelId
    if (column === 'cached_at') return now
    if ((FLAG_FIELDS as readonly string[]).includes(column)) return flag(m[column])
    if ((JSON_FIELDS as readonly string[]).includes(column)) return jsonText(m[column])
    if (column === 'attachments') return Array.isArray(m.attachments) && m.attachments.length ? jsonText(m.attachments) : null
    return scalar(m[column])
  })
}

function parsed(text: unknown, field: string): unknown {
  if (typeof text !== 'string') return undefined
  try {
    const value: unknown = JSON.parse(text)
    return JSON_SHAPES[field](value) ? value : undefined
  } catch {
    return undefined
  }
}

export function messageFromRow(row: Row): CachedMessage {
  const m: CachedMessage = {
    id: String(row.id),
    channel_id: String(row.channel_id),
    seq: Number(row.seq),
    sender_id: String(row.sender_id),
    created_at: String(row.created_at),
    status: 'sent',
  }
  for (const field of TEXT_FIELDS) if (typeof row[field] === 'string') m[field] = row[field]
  for (const field of NUMBER_FIELDS) if (typeof row[field] === 'number') m[field] = row[field]
  for (const field of FLAG_FIELDS) if (typeof row[field] === 'number') m[field] = row[field] !== 0
  for (const field of [...JSON_FIELDS, 'attachments']) {
    const value = parsed(row[field], field)
    if (value !== undefined) m[field] = value
  }
  if (typeof row.kind === 'string' && SYSTEM_KINDS.has(row.kind)) m.kind = row.kind
  return m
}

/**
 * A whole message row as one JSON text without its NULL columns, for reads: most columns of a
 * message are NULL, and a page of rows crosses the bridge in about a third of the bytes. JSON holds
 * no BLOB, and no field accepts one, so a BLOB reads as NULL instead of failing the whole page.
 */
export const MESSAGE_ROW_JSON = `json_patch('{}', json_object(${MESSAGE_COLUMNS.map(
  (c) => `'${c}', iif(typeof("${c}") = 'blob', NULL, "${c}")`,
).join(', ')}))`

/** Reads a row selected as MESSAGE_ROW_JSON (column `row`). */
export function messageFromJsonRow(row: Row): CachedMessage {
  let columns: unknown = null
  try {
    columns = JSON.parse(String(row.row))
  } catch {
    // SQLite wrote the text; an unreadable one still gives a message with what the id columns say.
  }
  return messageFromRow(typeof columns === 'object' && columns !== null ? (columns as Row) : {})
}
