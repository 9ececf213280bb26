// Merging what arrives (live messages, echoes, pages) into the channel states, and writing it through.
import { forCache, type ChatContext } from './chatContext'
import { hasSeq, isThreadReply, seqBounds, type ChannelState, type ChatMessage } from './messageModel'
import { reactive } from 'vue'
import { changeList } from './listChanges'
import { findConfirmed, mergeLive, mergePageInto, removeRangeExcept, updateInPlace, type MergeResult } from './messageOrder'
import { clearQuotesOf, reloadListIfLast, removeFromState, rootCopies } from './removal'

export const PROGRESS_CLEANUP_MS = 600

export interface ReceiveOptions {
  /** Part of a page: the roots of the same answer already count this reply. */
  fromPage?: boolean
  /** Called for a `temp_id` whose upload records may go. */
  onSettled?: (tempId: string) => void
}

/** Held copies are updated through their proxies, so what shows them hears of the change. */
const refreshHeld = (held: ChatMessage, incoming: ChatMessage) => updateInPlace(reactive(held), incoming)

export function createMerging(ctx: ChatContext, onSettled: (tempId: string) => void = () => undefined) {
  const { deps } = ctx

  function channelOf(m: ChatMessage, channelId?: string): string {
    return channelId || (typeof m.channel_id === 'string' && m.channel_id) || ctx.activeChannelId()
  }

  /** A page's root copy newer than the reply already counts it; a live reply always adds one. */
  function countReply(state: ChannelState, channelId: string, m: ChatMessage, fromPage: boolean): void {
    const counted = ctx.countedFor(channelId)
    if (counted.has(m.id)) return
    counted.add(m.id)
    for (const root of rootCopies(state, m.thread_root_id!)) {
      if (fromPage && !isAfter(m.created_at, root.last_reply_at)) continue
      root.reply_count = (typeof root.reply_count === 'number' ? root.reply_count : 0) + 1
      root.last_reply_at = m.created_at ?? root.last_reply_at
    }
  }

  function noteAutoDelete(channelId: string, state: ChannelState, list: readonly ChatMessage[]): void {
    let newest: ChatMessage | null = null
    for (const m of list) {
      if (m.kind !== 'auto_delete_changed' || !hasSeq(m) || m.seq <= state.lastSeq) continue
      if (!newest || m.seq > newest.seq!) newest = m
    }
    if (!newest) return
    const text = typeof newest.content === 'string' ? newest.content.trim() : ''
    const seconds = text === '' ? null : Number(text)
    deps.peers.noteAutoDelete(channelId, seconds !== null && Number.isFinite(seconds) ? seconds : null)
  }

  function receiveMessage(m: ChatMessage, channelId?: string, options: ReceiveOptions = {}): MergeResult {
    if (ctx.deleted.has(m.id)) return 'duplicate'
    const c = channelOf(m, channelId)
    const state = ctx.stateFor(c)
    let result: MergeResult
    let settled = false
    if (isThreadReply(m)) {
      countReply(state, c, m, options.fromPage === true)
      const thread = state.threads[m.thread_root_id!]
      // A reply sent from a thread that was never loaded still waits there for its echo.
      const waiting = !!thread && findConfirmed(thread.replies, m) >= 0
      // A thread whose page is on its way takes the reply too; the page merges with it.
      result = thread && (thread.loaded || thread.loading || waiting) ? changeList(thread.replies, (list) => mergeLive(list, m, refreshHeld)) : 'duplicate'
      settled = !thread?.loaded
    } else {
      if (!options.fromPage) noteAutoDelete(c, state, [m])
      result = changeList(state.messages, (list) => mergeLive(list, m, refreshHeld))
      if (!options.fromPage && ctx.inStep.has(c)) ctx.writeThrough(c, m)
    }
    ctx.raiseLastSeq(state, m)
    const tempId = typeof m.temp_id === 'string' ? m.temp_id : ''
    if (tempId && (result !== 'duplicate' || settled)) {
      deps.later(PROGRESS_CLEANUP_MS, () => (options.onSettled ?? onSettled)(tempId))
    }
    return result
  }

  /** Channel messages merged in place or inserted; thread replies counted and merged as received. */
  function mergePage(channelId: string, page: readonly ChatMessage[]): ChatMessage[] {
    const state = ctx.stateFor(channelId)
    const channelMessages: ChatMessage[] = []
    const replies: ChatMessage[] = []
    for (const m of page) {
      if (ctx.deleted.has(m.id)) continue
      ;(isThreadReply(m) ? replies : channelMessages).push(m)
    }
    const kept = changeList(state.messages, (list) => mergePageInto(list, channelMessages, refreshHeld))
    for (const m of channelMessages) ctx.raiseLastSeq(state, m)
    for (const r of replies) receiveMessage(r, channelId, { fromPage: true })
    return kept
  }

  /**
   * A page that is the whole truth for its seq range: what memory holds there and the page lacks
   * was deleted. `hint` raises the top of the range, `floor` lowers its bottom.
   */
  function mergeAuthoritative(
    channelId: string,
    page: readonly ChatMessage[],
    teamId: string | null,
    range: { hint?: number; floor?: number } = {},
  ): ChatMessage[] {
    const state = ctx.stateFor(channelId)
    noteAutoDelete(channelId, state, page)
    const kept = mergePage(channelId, page)
    const bounds = seqBounds(page)
    const low = range.floor ?? bounds?.low
    const high = Math.max(bounds?.high ?? -Infinity, range.hint ?? -Infinity)
    if (low === undefined || !(low <= high)) return kept
    removeRange(channelId, state, low, high, new Set(page.map((m) => m.id)))
    if (page.every((m) => !hasSeq(m) || state.diskFloor === null || m.seq >= state.diskFloor)) {
      const cacheLow = Math.max(low, state.diskFloor ?? low)
      void deps.cache.replaceSeqRange(channelId, cacheLow, high, forCache(kept), teamId)
    }
    return kept
  }

  function removeRange(channelId: string, state: ChannelState, low: number, high: number, keep: Set<string>): void {
    const removed = changeList(state.messages, (list) => removeRangeExcept(list, low, high, keep))
    if (removed.length === 0) return
    const gone = new Set(removed.map((m) => m.id))
    const doomed = (m: ChatMessage) => gone.has(m.id)
    removeFromState(state, doomed, (rootId) => gone.has(rootId))
    clearQuotesOf(ctx, doomed)
    void deps.cache.removeFiles(channelId, [...gone])
    reloadListIfLast(ctx, channelId, Math.max(...removed.map((m) => m.seq ?? -Infinity)))
  }

  /** Older messages put in front, memory only. */
  function prependHistory(messages: readonly ChatMessage[], hasMore: boolean, channelId: string): ChatMessage[] {
    const state = ctx.stateFor(channelId)
    const kept = mergePage(channelId, messages)
    state.hasMoreHistory = hasMore
    return kept
  }

  /** Merges messages and writes those at or above the disk floor to the cache. */
  function mergeMessages(messages: readonly ChatMessage[], channelId = ctx.activeChannelId()): ChatMessage[] {
    const kept = mergePage(channelId, messages)
    for (const m of kept) ctx.writeThrough(channelId, m)
    return kept
  }

  return { receiveMessage, mergePage, mergeAuthoritative, prependHistory, mergeMessages, channelOf }
}

function isAfter(at: unknown, than: unknown): boolean {
  const a = typeof at === 'string' ? Date.parse(at) : NaN
  const b = typeof than === 'string' ? Date.parse(than) : NaN
  return !Number.isFinite(b) || (Number.isFinite(a) && a > b)
}

export type Merging = ReturnType<typeof createMerging>
