// Pure rules of the unread counts: stored read positions, counts, badges, and what a channel list
// from the service changes.
import type { Channel } from './channelRecords'
import { isFiniteNumber } from './storeSupport'

export type SeqMap = Record<string, number>

export const READ_WRITE_DELAY_MS = 500
export const READ_SYNC_DELAY_MS = 1500

/** Stored read positions: only finite numbers; unreadable text reads as none. */
export function parseReadSeqs(text: string | null): SeqMap {
  if (!text) return {}
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return {}
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return {}
  const seqs: SeqMap = {}
  for (const [channel, seq] of Object.entries(value)) if (isFiniteNumber(seq)) seqs[channel] = seq
  return seqs
}

export function countsOf(latestSeq: SeqMap, lastReadSeq: SeqMap): SeqMap {
  const counts: SeqMap = {}
  for (const [channel, latest] of Object.entries(latestSeq)) {
    const unread = latest - (lastReadSeq[channel] ?? 0)
    if (unread > 0) counts[channel] = unread
  }
  return counts
}

export function sumOf(map: SeqMap, skip?: (channel: string) => boolean): number {
  let total = 0
  for (const [channel, n] of Object.entries(map)) if (!skip?.(channel)) total += n
  return total
}

export interface TabBadges {
  '/home': number
  '/dm': number
  '/inbox': number
}

export function tabBadgesOf(counts: SeqMap, directIds: ReadonlySet<string>, mentions: number, boardUnread: number): TabBadges {
  return {
    '/home': sumOf(counts, (c) => directIds.has(c)),
    '/dm': sumOf(counts, (c) => !directIds.has(c)),
    '/inbox': mentions + boardUnread,
  }
}

export interface HydrateInput {
  latestSeq: SeqMap
  lastReadSeq: SeqMap
  syncedSeq: SeqMap
}

export interface HydrateResult extends HydrateInput {
  mentionCounts: SeqMap
  directIds: Set<string>
  /** A local read position was raised to the service's: store them. */
  readChanged: boolean
  /** Channels whose local read position is ahead of the service's. */
  needSync: string[]
}

/** The maps after a channel list from the service; the mention map is rebuilt, never patched. */
/**
 * The channel was read here up to its newest message after the service counted its mentions: a list
 * answered while the read position was on its way must not bring the read mentions back.
 */
function readSince(c: Channel, localRead: number | undefined, latest: number): boolean {
  const serviceRead = isFiniteNumber(c.last_read_seq) ? c.last_read_seq : 0
  return localRead !== undefined && localRead > serviceRead && localRead >= latest
}

export function hydrateFrom(channels: readonly Channel[], held: HydrateInput): HydrateResult {
  const latestSeq: SeqMap = {}
  const lastReadSeq: SeqMap = { ...held.lastReadSeq }
  const syncedSeq: SeqMap = { ...held.syncedSeq }
  const mentionCounts: SeqMap = {}
  const directIds = new Set<string>()
  const needSync: string[] = []
  let readChanged = false
  for (const c of channels) {
    if (c.is_member === false) continue
    const id = c.id
    if (c.kind === 'direct') directIds.add(id)
    latestSeq[id] = Math.max(held.latestSeq[id] ?? 0, isFiniteNumber(c.last_message_seq) ? c.last_message_seq : 0)
    if (isFiniteNumber(c.unread_mentions) && c.unread_mentions > 0 && !readSince(c, lastReadSeq[id], latestSeq[id])) {
      mentionCounts[id] = c.unread_mentions
    }
    const serviceRead = c.last_read_seq
    if (!isFiniteNumber(serviceRead)) continue
    syncedSeq[id] = Math.max(syncedSeq[id] ?? serviceRead, serviceRead)
    const local = lastReadSeq[id] ?? 0
    if (serviceRead > local) {
      lastReadSeq[id] = serviceRead
      readChanged = true
    } else if (local > syncedSeq[id]) needSync.push(id)
  }
  return { latestSeq, lastReadSeq, syncedSeq, mentionCounts, directIds, readChanged, needSync }
}
