// The rows of a conversation: messages with their start, date, unread and gap rows, and grouping.
import { isShallow, shallowReadArray, toRaw, toReactive } from '@vue/reactivity'
import { dayKey } from '@/utils/text/dateLabels'
import { isSystemMessage } from '@/utils/text/systemMessages'
import type { Message } from './messageModel'

export const START_ROW = '__start__'
export const DATE_ROW = '__date__'
export const UNREAD_ROW = '__unread__'
export const GAP_ROW = '__gap__'

export interface Gap {
  afterSeq: number
  beforeSeq: number
}

export type SpecialRow =
  | { id: typeof START_ROW }
  | { id: string; day: string; iso: string }
  | { id: typeof UNREAD_ROW }
  | ({ id: string } & Gap)

export type MessageRow = Message | SpecialRow

export const GROUP_WINDOW_MS = 300_000

export function isSpecialRow(row: { id: string } | null | undefined): boolean {
  if (!row) return false
  const id = row.id
  return id === START_ROW || id === UNREAD_ROW || id.startsWith(DATE_ROW) || id.startsWith(GAP_ROW)
}

export function isMessageRow(row: MessageRow | null | undefined): row is Message {
  return !!row && !isSpecialRow(row)
}

export const isDateRow = (row: MessageRow) => row.id.startsWith(DATE_ROW)
export const isGapRow = (row: MessageRow): row is { id: string } & Gap => row.id.startsWith(GAP_ROW)

export function isSystemRow(row: MessageRow | null | undefined): boolean {
  return isMessageRow(row) && isSystemMessage(row)
}

// Day keys and times are cached beside each message object, recomputed only when created_at changes.
interface TimeCache {
  iso: string | undefined
  ms: number
  day: string
}
const timeCache = new WeakMap<Message, TimeCache>()

// Messages come in time order, so most fall on the day of the one before: the local bounds of the
// last day worked out answer them without a date broken into local fields for each message.
let lastDay = { from: 0, to: 0, key: '' }

function localDayKey(iso: string | undefined, ms: number): string {
  if (ms >= lastDay.from && ms < lastDay.to) return lastDay.key
  const key = dayKey(iso)
  if (!key || !Number.isFinite(ms)) return key
  const d = new Date(ms)
  const from = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
  const to = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime()
  if (from <= ms && ms < to) lastDay = { from, to, key }
  return key
}

export function messageTime(message: Message): TimeCache {
  const m = toRaw(message)
  let cached = timeCache.get(m)
  if (!cached || cached.iso !== m.created_at) {
    const ms = m.created_at ? Date.parse(m.created_at) : NaN
    cached = { iso: m.created_at, ms, day: localDayKey(m.created_at, ms) }
    timeCache.set(m, cached)
  }
  return cached
}

// The passes below walk every held message on each change of the list. They subscribe to the list
// once and read the plain messages: the chat store replaces a message or announces the list when
// an id, seq or time changes, and a subscription per field of ten thousand messages cost more than
// the pass itself. Rows still hand out the reactive messages, so bubbles follow in-place edits.
function plainMessages(messages: Message[]): { plain: Message[]; wrap: (m: Message) => Message } {
  const plain = shallowReadArray(messages)
  const wrap = plain === messages || isShallow(messages) ? (m: Message) => m : (m: Message) => toReactive(m)
  return { plain, wrap }
}

const hasSeq = (m: Message): m is Message & { seq: number } => typeof m.seq === 'number' && Number.isFinite(m.seq)

export function buildRows(messages: Message[], hasMore: boolean, unreadId = '', gap: Gap | null = null): MessageRow[] {
  const { plain, wrap } = plainMessages(messages)
  const seen = new Set<string>()
  const unique = plain.filter((m) => (seen.has(m.id) ? false : (seen.add(m.id), true)))
  if (unique.length === 0) return []
  const rows: MessageRow[] = []
  if (!hasMore) rows.push({ id: START_ROW })
  let gapPlaced = false
  let previousDay = ''
  for (const m of unique) {
    if (gap && !gapPlaced && hasSeq(m) && m.seq >= gap.beforeSeq) {
      gapPlaced = true
      if (rows.length > 0) rows.push({ id: `${GAP_ROW}${gap.afterSeq}`, afterSeq: gap.afterSeq, beforeSeq: gap.beforeSeq })
    }
    const { day } = messageTime(m)
    if (day && day !== previousDay && rows.length > 0) rows.push({ id: `${DATE_ROW}${day}`, day, iso: m.created_at ?? '' })
    previousDay = day
    if (unreadId && m.id === unreadId && rows.length > 0) rows.push({ id: UNREAD_ROW })
    rows.push(wrap(m))
  }
  return rows
}

export interface UnreadBounds {
  afterSeq?: number | null
  upToSeq?: number | null
  fromSeq?: number | null
  selfId?: string
}

export function firstUnreadId(messages: Message[], { afterSeq, upToSeq, fromSeq, selfId }: UnreadBounds): string {
  if (typeof afterSeq !== 'number' || !Number.isFinite(afterSeq)) return ''
  const from = typeof fromSeq === 'number' && Number.isFinite(fromSeq) ? fromSeq : -Infinity
  const upTo = typeof upToSeq === 'number' && Number.isFinite(upToSeq) ? upToSeq : Infinity
  const first = shallowReadArray(messages).find(
    (m) =>
      hasSeq(m) && from <= m.seq && afterSeq < m.seq && m.seq <= upTo && m.sender_id !== selfId && !isSystemMessage(m),
  )
  return first?.id ?? ''
}

export function continuesGroup(previous: MessageRow | null | undefined, row: MessageRow | null | undefined): boolean {
  if (!isMessageRow(previous) || !isMessageRow(row)) return false
  if (isSystemMessage(previous) || isSystemMessage(row)) return false
  if (row.status === 'pending' || row.status === 'failed') return false
  if (!row.sender_id || row.sender_id !== previous.sender_id) return false
  const delta = messageTime(row).ms - messageTime(previous).ms
  return delta >= 0 && delta <= GROUP_WINDOW_MS
}
