// The channel record as the stores hold it, and the checks it passes on the way in.
import { isFiniteNumber, isFilledText, isRecord, isText, type Json } from './storeSupport'

export type ChannelKind = 'standard' | 'announcement' | 'direct'
export type NotifyLevel = 'all' | 'mentions' | 'none'
export type ChannelRole = 'admin' | 'member'

export const CHANNEL_KINDS: readonly ChannelKind[] = ['standard', 'announcement', 'direct']
export const NOTIFY_LEVELS: readonly NotifyLevel[] = ['all', 'mentions', 'none']

export interface ChannelPeer {
  id: string
  display_name: string
  avatar_url: string | null
  is_active: boolean
  [key: string]: unknown
}

export interface LastMessage {
  id: string
  seq: number
  created_at: string
  sender_id: string
  sender_name: string
  content: string | null
  voice_url: string | null
  file_url: string | null
  file_name: string | null
  file_mime_type: string | null
  kind: string
  event_user_name: string | null
  call: { id?: string; [key: string]: unknown } | null
  is_read: boolean
}

export interface Channel {
  id: string
  team_id: string
  name: string
  description?: string | null
  kind: ChannelKind
  created_by: string
  created_at: string
  is_default: boolean
  is_archived: boolean
  is_member: boolean
  member_count: number
  role: ChannelRole
  last_message_seq: number
  last_read_seq?: number
  unread_mentions: number
  pinned_at: string | null
  pin_position: number | null
  hidden_at?: string | null
  notify_level: NotifyLevel
  auto_delete_secs?: number | null
  peer?: ChannelPeer
  last_message?: LastMessage
  [key: string]: unknown
}

export interface ChannelMember {
  user_id: string
  display_name: string
  phone: string
  avatar_url: string | null
  role: ChannelRole
}

const hasUsableLastMessage = (value: unknown) =>
  isRecord(value) && isFiniteNumber(value.seq) && isText(value.created_at)

/** The record itself when nothing needs filling, else a filled copy. */
export function normalizeChannel<T extends Json>(channel: T): T & Channel {
  const c = channel as Json
  const fixes: Json = {}
  if (!c.kind) fixes.kind = 'standard'
  if (c.last_message !== undefined && !hasUsableLastMessage(c.last_message)) fixes.last_message = undefined
  if (c.pinned_at !== null && !isText(c.pinned_at)) fixes.pinned_at = null
  if (c.pin_position !== null && !isFiniteNumber(c.pin_position)) fixes.pin_position = null
  if (c.hidden_at !== null && !isText(c.hidden_at)) fixes.hidden_at = null
  if (!NOTIFY_LEVELS.includes(c.notify_level as NotifyLevel)) fixes.notify_level = 'all'
  if (!isFiniteNumber(c.unread_mentions)) fixes.unread_mentions = 0
  if (Object.keys(fixes).length === 0) return channel as T & Channel
  const copy: Json = { ...c, ...fixes }
  if (fixes.last_message === undefined && 'last_message' in fixes) delete copy.last_message
  return copy as T & Channel
}

/** A record read back from the preference cache. */
export function isCachedChannel(value: unknown): value is Channel {
  if (!isRecord(value)) return false
  return (
    isFilledText(value.id) &&
    isText(value.team_id) &&
    isText(value.name) &&
    isText(value.created_by) &&
    isText(value.created_at) &&
    typeof value.is_default === 'boolean' &&
    typeof value.is_archived === 'boolean' &&
    typeof value.is_member === 'boolean' &&
    isFiniteNumber(value.last_message_seq) &&
    isFiniteNumber(value.member_count) &&
    (value.role === 'admin' || value.role === 'member')
  )
}

/**
 * Why a channel from the service is not taken, or null when it is: it needs an id, a kind the client
 * knows, and (when it names one) the team it was asked for.
 */
export function channelRejection(value: unknown, team: string): string | null {
  if (!isRecord(value) || !isFilledText(value.id)) return 'a channel without an id'
  if (value.kind && !CHANNEL_KINDS.includes(value.kind as ChannelKind)) return `a channel of unknown kind ${String(value.kind)}`
  if (value.team_id !== undefined && value.team_id !== team) return `a channel of another team`
  return null
}

/** The channels of an answer that may enter the store, normalised; the others are logged and dropped. */
export function acceptChannels(answer: unknown, team: string, where: string): Channel[] {
  const list = isRecord(answer) && Array.isArray(answer.channels) ? answer.channels : null
  if (!list) throw new Error(`${where}: the answer holds no channel list`)
  const accepted: Channel[] = []
  for (const value of list) {
    const why = channelRejection(value, team)
    if (why) console.warn(`[channels] ignored ${why} in ${where}`)
    else accepted.push(normalizeChannel(value as Json))
  }
  return accepted
}
