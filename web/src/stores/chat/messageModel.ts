// The message record as the client holds it, and the per-channel and per-thread state around it.
import type { CallRecord } from '@/utils/text/systemMessages'
export { isSystemMessage } from '@/utils/text/systemMessages'

export type MessageStatus = 'pending' | 'sent' | 'failed'

export interface ReactionUser {
  id: string
  name?: string
  avatar_url?: string | null
}

export interface Reaction {
  emoji: string
  count: number
  reacted: boolean
  users: ReactionUser[]
}

export interface Mention {
  kind: string
  user_id?: string | null
  card_id?: string | null
  card_title?: string | null
  start_offset: number
  length: number
  display_name?: string
  is_active?: boolean
}

export interface Attachment {
  id?: string
  position?: number
  url: string
  name?: string
  size?: number
  mime_type?: string
  thumbnail_url?: string | null
  width?: number | null
  height?: number | null
  blur_hash?: string | null
}

export interface ChatMessage {
  id: string
  channel_id?: string
  seq?: number
  sender_id?: string
  sender_name?: string
  content?: string
  created_at?: string
  status?: MessageStatus
  temp_id?: string
  kind?: string
  thread_root_id?: string | null
  reply_to_id?: string | null
  reply_to?: Record<string, unknown> | null
  reply_count?: number
  last_reply_at?: string | null
  read_by?: string[]
  reactions?: Reaction[]
  mentions?: Mention[]
  voice_url?: string | null
  file_url?: string | null
  attachments?: Attachment[]
  pinned_at?: string | null
  pinned_by?: string | null
  expires_at?: string | null
  played?: boolean
  played_by_others?: boolean
  event_user_id?: string | null
  event_user_name?: string | null
  link_url?: string | null
  link_preview?: Record<string, unknown> | null
  call?: (CallRecord & { id: string; [field: string]: unknown }) | null
  sender_is_active?: boolean
  sender_avatar_url?: string | null
  [field: string]: unknown
}

export interface Gap {
  afterSeq: number
  beforeSeq: number
}

export interface ThreadState {
  root: ChatMessage | null
  replies: ChatMessage[]
  loading: boolean
  loaded: boolean
  hasMore: boolean
}

export interface CachedChannelState {
  oldestSeq: number | null
  newestSeq: number | null
  hasMoreHistory: boolean
}

export interface ChannelState {
  messages: ChatMessage[]
  threads: Record<string, ThreadState>
  pinned: ChatMessage[]
  lastSeq: number
  hasMoreHistory: boolean
  loadingHistory: boolean
  loaded: boolean
  hydrated: boolean
  error: string | null
  offlineFloor: boolean
  gap: Gap | null
  loadingGap: boolean
  gapError: string | null
  diskFloor: number | null
  cachedState?: CachedChannelState | null
}

export function newChannelState(): ChannelState {
  return {
    messages: [],
    threads: {},
    pinned: [],
    lastSeq: 0,
    hasMoreHistory: true,
    loadingHistory: false,
    loaded: false,
    hydrated: false,
    error: null,
    offlineFloor: false,
    gap: null,
    loadingGap: false,
    gapError: null,
    diskFloor: null,
  }
}

export function newThreadState(): ThreadState {
  return { root: null, replies: [], loading: false, loaded: false, hasMore: true }
}

export function newLocalId(now: number = Date.now()): string {
  let random = ''
  while (random.length < 6) random += Math.random().toString(36).slice(2)
  return `local-${now}-${random.slice(0, 6)}`
}

/** A message the service never stored: it exists only on this device (pending or failed). */
export function isLocalId(id: string): boolean {
  return id.startsWith('local-')
}

export function hasSeq(m: { seq?: unknown }): m is { seq: number } {
  return typeof m.seq === 'number' && Number.isFinite(m.seq)
}

export function isThreadReply(m: ChatMessage): boolean {
  return typeof m.thread_root_id === 'string' && m.thread_root_id !== ''
}

/** Messages without a seq sort after every message that has one. */
export function orderKey(m: ChatMessage): number {
  return hasSeq(m) ? m.seq : Number.POSITIVE_INFINITY
}

/** The seqs of a list, lowest and highest; null when none has one. */
export function seqBounds(list: readonly ChatMessage[]): { low: number; high: number } | null {
  let low = Number.POSITIVE_INFINITY
  let high = Number.NEGATIVE_INFINITY
  for (const m of list) {
    if (!hasSeq(m)) continue
    if (m.seq < low) low = m.seq
    if (m.seq > high) high = m.seq
  }
  return low <= high ? { low, high } : null
}

export function firstSeq(list: readonly ChatMessage[]): number | null {
  return list.length > 0 && hasSeq(list[0]) ? list[0].seq : null
}
