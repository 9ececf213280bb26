// Ordering and merging rules of one message list (a channel's messages or a thread's replies).
// Lists stay sorted by seq with seq-less (pending, failed) messages at the end in sending order;
// every look-up is a binary search, so no step walks or copies the whole list.
import { hasSeq, isSystemMessage, orderKey, type ChatMessage } from './messageModel'

export type MergeResult = 'replaced' | 'duplicate' | 'appended'

/** First index whose key is above `key`: equal keys keep their arrival order. */
export function upperBound(list: readonly ChatMessage[], key: number): number {
  let lo = 0
  let hi = list.length
  while (lo < hi) {
    const mid = (lo + hi) >>> 1
    if (orderKey(list[mid]) > key) hi = mid
    else lo = mid + 1
  }
  return lo
}

/** First index whose key is at least `key`. */
export function lowerBound(list: readonly ChatMessage[], key: number): number {
  let lo = 0
  let hi = list.length
  while (lo < hi) {
    const mid = (lo + hi) >>> 1
    if (orderKey(list[mid]) >= key) hi = mid
    else lo = mid + 1
  }
  return lo
}

export function insertSorted(list: ChatMessage[], m: ChatMessage): void {
  list.splice(upperBound(list, orderKey(m)), 0, m)
}

/** Index of the message with this id among those sharing its key; -1 when absent. */
export function indexOfSame(list: readonly ChatMessage[], m: ChatMessage): number {
  const key = orderKey(m)
  if (key === Number.POSITIVE_INFINITY) return list.findIndex((x) => x.id === m.id)
  for (let i = lowerBound(list, key); i < list.length && orderKey(list[i]) === key; i++) {
    if (list[i].id === m.id) return i
  }
  return -1
}

/** Local copies that are still sent or uploaded have no seq and wait at the end of the list. */
function pendingRange(list: readonly ChatMessage[]): number {
  return lowerBound(list, Number.POSITIVE_INFINITY)
}

/**
 * The pending message an incoming one confirms: its `temp_id` names it. Only an incoming message
 * without a `temp_id` (not a system message, not older than the pending one) is matched by
 * sender and content, voice or file; the echo of our own send always carries the `temp_id`.
 */
export function findConfirmed(list: readonly ChatMessage[], incoming: ChatMessage): number {
  const start = pendingRange(list)
  const tempId = typeof incoming.temp_id === 'string' && incoming.temp_id ? incoming.temp_id : null
  if (tempId) {
    for (let i = start; i < list.length; i++) if (list[i].id === tempId) return i
    return -1
  }
  if (isSystemMessage(incoming)) return -1
  for (let i = start; i < list.length; i++) {
    const p = list[i]
    if (p.status !== 'pending' || p.sender_id !== incoming.sender_id) continue
    if (isOlder(incoming.created_at, p.created_at)) continue
    if (sameNonEmpty(p.content, incoming.content) || sameNonEmpty(p.voice_url, incoming.voice_url)
      || sameNonEmpty(p.file_url, incoming.file_url)) return i
  }
  return -1
}

function sameNonEmpty(a: unknown, b: unknown): boolean {
  return typeof a === 'string' && a !== '' && a === b
}

function isOlder(at: unknown, than: unknown): boolean {
  const a = typeof at === 'string' ? Date.parse(at) : NaN
  const b = typeof than === 'string' ? Date.parse(than) : NaN
  return Number.isFinite(a) && Number.isFinite(b) && a < b
}

/** Object URLs made for a pending message's local file and album items. */
export function localUrlsOf(m: ChatMessage): string[] {
  const urls = [m.file_url, m.voice_url, ...(m.attachments ?? []).map((a) => a?.url)]
  return urls.filter((u): u is string => typeof u === 'string' && u.startsWith('blob:'))
}

export function releaseLocalUrls(m: ChatMessage): void {
  for (const url of localUrlsOf(m)) {
    try {
      URL.revokeObjectURL(url)
    } catch {
      // Nothing to release outside a page.
    }
  }
}

/** Merges one live or echoed message into a list. */
export function mergeLive(list: ChatMessage[], incoming: ChatMessage): MergeResult {
  const confirmed = findConfirmed(list, incoming)
  const sent = { ...incoming, status: 'sent' as const }
  if (confirmed >= 0) {
    const [pending] = list.splice(confirmed, 1)
    releaseLocalUrls(pending)
    // A page may have brought the stored message while its send waited for the echo.
    const held = indexOfSame(list, sent)
    if (held >= 0) list.splice(held, 1, sent)
    else insertSorted(list, sent)
    return 'replaced'
  }
  if (indexOfSame(list, incoming) >= 0) return 'duplicate'
  insertSorted(list, sent)
  return 'appended'
}

/**
 * Copies a fresher copy of a message over the one held, keeping the local delivery state and
 * play marks that were already set.
 */
export function updateInPlace(target: ChatMessage, incoming: ChatMessage): void {
  const { status, temp_id: tempId } = target
  const played = target.played === true
  const playedByOthers = target.played_by_others === true
  Object.assign(target, incoming)
  if (status !== undefined) target.status = status
  else delete target.status
  if (tempId !== undefined) target.temp_id = tempId
  if (played) target.played = true
  if (playedByOthers) target.played_by_others = true
}

function fitsInFront(list: readonly ChatMessage[], page: readonly ChatMessage[]): boolean {
  for (let i = 0; i < page.length; i++) {
    if (!hasSeq(page[i])) return false
    if (i > 0 && page[i - 1].seq! >= page[i].seq!) return false
  }
  return list.length === 0 || (page.length > 0 && page[page.length - 1].seq! < orderKey(list[0]))
}

/**
 * Merges channel messages of a page: those present are updated in place, the others inserted
 * (an ascending page below everything held goes in front in one step). Answers the kept objects.
 */
export function mergePageInto(
  list: ChatMessage[],
  page: readonly ChatMessage[],
  update: (held: ChatMessage, incoming: ChatMessage) => void = updateInPlace,
): ChatMessage[] {
  if (page.length === 0) return []
  if (fitsInFront(list, page)) {
    const fresh = page.map((m) => ({ ...m, status: 'sent' as const }))
    list.splice(0, 0, ...fresh)
    return list.slice(0, fresh.length)
  }
  const kept: ChatMessage[] = []
  for (const m of page) {
    const at = indexOfSame(list, m)
    if (at >= 0) {
      update(list[at], m)
      kept.push(list[at])
    } else {
      insertSorted(list, { ...m, status: 'sent' })
      kept.push(list[indexOfSame(list, m)])
    }
  }
  return kept
}

/** Removes the messages with a seq in [low, high] that `keep` does not hold; answers them. */
export function removeRangeExcept(
  list: ChatMessage[],
  low: number,
  high: number,
  keep: ReadonlySet<string>,
): ChatMessage[] {
  const from = lowerBound(list, low)
  const to = upperBound(list, high)
  const removed: ChatMessage[] = []
  const stay: ChatMessage[] = []
  for (let i = from; i < to; i++) (keep.has(list[i].id) ? stay : removed).push(list[i])
  if (removed.length > 0) list.splice(from, to - from, ...stay)
  return removed
}
