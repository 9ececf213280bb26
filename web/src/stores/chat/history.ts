// Showing a channel's history: the cache first, then the newest page, older pages (cache before
// service), a far-back message with the gap it opens, and filling that gap.
import { toRaw } from 'vue'
import { errorStatus, isNetworkError } from '@/services/api/apiErrors'
import { readContext, readMessagePage } from './answerShapes'
import { forCache, type ChatContext, type LoadTicket } from './chatContext'
import { loadErrorText, OFFLINE } from './historyErrors'
import { firstSeq, hasSeq, type ChannelState, type ChatMessage } from './messageModel'
import { lowerBound } from './messageOrder'
import { dropIslandBelow } from './holes'
import type { Merging } from './merging'
import { messagePath, pageQuery } from './servicePaths'

export const HISTORY_PAGE = 50
export const CONTEXT_LIMIT = 25

export type RevealResult = 'found' | 'exhausted' | 'offline' | 'error' | 'cancelled'

export interface HistoryHooks {
  /** The expiry sweep over what the cache gave. */
  sweepExpired(channelId: string): void
  /** A message the service no longer has: gone from memory and cache. */
  removeGone(messageId: string, channelId: string): void
}

export function createHistory(ctx: ChatContext, merging: Merging, hooks: HistoryHooks) {
  const { deps } = ctx
  const running = new WeakMap<ChannelState, Promise<void>>()

  async function hydrateChannel(channelId = ctx.activeChannelId()): Promise<boolean> {
    const state = ctx.stateFor(channelId)
    if (state.hydrated || state.messages.length > 0) return false
    state.hydrated = true
    const ticket = ctx.ticket(channelId)
    const { messages, state: cached } = await deps.cache.loadNewestPage(channelId)
    if (!ticket.isCurrent() || messages.length === 0) return false
    state.cachedState = cached
    merging.prependHistory(messages, cached ? cached.hasMoreHistory : true, channelId)
    if (messages.some((m) => typeof m.expires_at === 'string')) hooks.sweepExpired(channelId)
    return true
  }

  function loadHistory(channelId = ctx.activeChannelId()): Promise<void> {
    const state = ctx.stateFor(channelId)
    const raw = toRaw(state)
    const current = running.get(raw)
    if (current) return current
    const run = runHistory(channelId, state).finally(() => running.delete(raw))
    running.set(raw, run)
    return run
  }

  async function runHistory(channelId: string, state: ChannelState): Promise<void> {
    if (state.loaded && !state.hasMoreHistory) return
    state.loadingHistory = true
    state.error = null
    state.offlineFloor = false
    const ticket = ctx.ticket(channelId)
    let older = false
    try {
      const hydratedNow = await hydrateChannel(channelId)
      if (!ticket.isCurrent()) return
      const first = firstSeq(state.messages)
      older = state.loaded && first !== null
      if (older && (await olderFromCache(channelId, state, first!, ticket))) return
      if (!ticket.isCurrent()) return
      if (older && !deps.online()) {
        state.offlineFloor = true
        return
      }
      const lastBefore = state.lastSeq
      const body = await deps.api.get(
        pageQuery(ticket.teamId ?? '', channelId, { before_seq: older ? first! : undefined, limit: HISTORY_PAGE }),
      )
      if (!ticket.isCurrent()) return
      const { messages, hasMore } = readMessagePage(body)
      const page = messages.reverse()
      if (older) olderFromService(channelId, state, page, hasMore, ticket)
      else newestFromService(channelId, state, page, hasMore, lastBefore, hydratedNow, ticket)
      state.loaded = true
    } catch (error) {
      if (!ticket.isCurrent()) return
      if (isNetworkError(error) && state.messages.length > 0) {
        state.loaded = true
        if (older) state.offlineFloor = true
        return
      }
      state.error = loadErrorText(error)
      console.warn('[chat] history load failed', channelId, error)
      throw error
    } finally {
      state.loadingHistory = false
    }
  }

  async function olderFromCache(channelId: string, state: ChannelState, below: number, ticket: LoadTicket): Promise<boolean> {
    if (!deps.cache.isCacheEnabled()) return false
    const page = await deps.cache.loadOlderPage(channelId, below)
    if (!ticket.isCurrent() || page.length === 0) return false
    const cached = await deps.cache.loadChannelState(channelId)
    if (!ticket.isCurrent()) return false
    const reachesOldest = cached?.oldestSeq != null && page[0].seq <= cached.oldestSeq
    merging.prependHistory(page, reachesOldest ? cached!.hasMoreHistory : true, channelId)
    state.loaded = true
    return true
  }

  function olderFromService(
    channelId: string,
    state: ChannelState,
    page: ChatMessage[],
    hasMore: boolean,
    ticket: LoadTicket,
  ): void {
    const kept = merging.prependHistory(page, hasMore, channelId)
    const floor = state.diskFloor
    if (floor !== null && page.some((m) => hasSeq(m) && m.seq < floor)) return
    void deps.cache.updateChannelState(channelId, { hasMoreHistory: hasMore }, ticket.teamId)
    void deps.cache.upsertMessages(channelId, forCache(kept), ticket.teamId)
  }

  function newestFromService(
    channelId: string,
    state: ChannelState,
    page: ChatMessage[],
    hasMore: boolean,
    lastBefore: number,
    hydratedNow: boolean,
    ticket: LoadTicket,
  ): void {
    merging.mergeAuthoritative(channelId, page, ticket.teamId, {
      hint: page.length < HISTORY_PAGE ? lastBefore : undefined,
      // With nothing older on the service, nothing older may stay shown.
      floor: hasMore ? undefined : 0,
    })
    if (!hasMore) {
      // The page reaches the channel's first message; nothing older remains shown.
      state.hasMoreHistory = false
    } else if (hydratedNow) {
      const cached = state.cachedState
      const first = firstSeq(state.messages)
      state.hasMoreHistory =
        cached?.oldestSeq != null && first !== null && cached.oldestSeq < first ? true : (cached?.hasMoreHistory ?? true)
    } else {
      state.hasMoreHistory = hasMore
    }
    if (hasMore) markHoleBelow(channelId, state, page, ticket)
    ctx.markInStep(channelId, Math.max(lastBefore, ...page.filter(hasSeq).map((m) => m.seq!)))
  }

  /**
   * A full newest page whose bottom does not meet what memory held (the cache's island, say)
   * leaves messages unaccounted for between them: that stretch becomes the gap, and the cache
   * keeps only what joins the page, so no later read can show the hole as history.
   */
  function markHoleBelow(channelId: string, state: ChannelState, page: ChatMessage[], ticket: LoadTicket): void {
    const seqs = page.filter(hasSeq).map((m) => m.seq!)
    if (seqs.length === 0) return
    const pageLow = Math.min(...seqs)
    if (state.gap && state.gap.beforeSeq <= pageLow) dropIslandBelow(state, state.gap.afterSeq)
    const below = lowerBound(state.messages, pageLow) - 1
    if (below < 0 || !hasSeq(state.messages[below])) return
    const top = state.messages[below].seq!
    if (pageLow <= top + 1) return
    state.gap = { afterSeq: top, beforeSeq: pageLow }
    state.gapError = null
    state.diskFloor = Math.min(state.diskFloor ?? pageLow, pageLow)
    void deps.cache.replaceSeqRange(channelId, 0, pageLow - 1, [], ticket.teamId)
  }

  async function revealMessage(
    messageId: string,
    options: { channelId?: string; signal?: AbortSignal } = {},
  ): Promise<RevealResult> {
    const channelId = options.channelId || ctx.activeChannelId()
    if (!ctx.teamId() || !channelId) return 'cancelled'
    const state = ctx.stateFor(channelId)
    const present = () => ctx.channels.get(channelId)?.messages.some((m) => m.id === messageId) ?? false
    if (present()) return 'found'
    const ticket = ctx.ticket(channelId)
    const cancelled = () => options.signal?.aborted === true || !ticket.isCurrent()
    if (!state.loaded) {
      try {
        await loadHistory(channelId)
      } catch {
        return 'error'
      }
      if (cancelled()) return 'cancelled'
      if (present()) return 'found'
    }
    if (!deps.online()) return 'offline'
    let context
    try {
      context = readContext(
        await deps.api.get(`${messagePath(ticket.teamId ?? '', channelId, messageId)}/context?limit=${CONTEXT_LIMIT}`),
      )
    } catch (error) {
      if (isNetworkError(error)) return 'offline'
      if (errorStatus(error) === 404) {
        if (!cancelled()) hooks.removeGone(messageId, channelId)
        return 'exhausted'
      }
      console.warn('[chat] context load failed', channelId, messageId, error)
      return 'error'
    }
    if (cancelled()) return 'cancelled'
    if (present()) return 'found'
    if (state.gap) dropIslandBelow(state, state.gap.afterSeq)
    const top = firstSeq(state.messages)
    const all = [...context.before, context.message, ...context.after]
    const seqs = all.filter(hasSeq).map((m) => m.seq!)
    const reach = seqs.length ? Math.max(...seqs) : null
    merging.prependHistory(all, context.hasMoreBefore, channelId)
    state.offlineFloor = false
    if (top !== null && reach !== null && reach < top) {
      state.gap = { afterSeq: reach, beforeSeq: top }
      state.gapError = null
      state.diskFloor = Math.min(state.diskFloor ?? top, top)
    }
    return present() ? 'found' : 'exhausted'
  }

  async function loadGap(channelId = ctx.activeChannelId(), options: { retry?: boolean } = {}): Promise<void> {
    const state = ctx.stateFor(channelId)
    if (options.retry) state.gapError = null
    const gap = state.gap
    if (!gap || state.loadingGap || state.gapError) return
    if (!deps.online()) {
      state.gapError = OFFLINE
      return
    }
    state.loadingGap = true
    const ticket = ctx.ticket(channelId)
    const sameGap = () => ticket.isCurrent() && state.gap === gap
    try {
      const body = await deps.api.get(
        pageQuery(ticket.teamId ?? '', channelId, {
          after_seq: gap.afterSeq,
          before_seq: gap.beforeSeq,
          order: 'asc',
          limit: HISTORY_PAGE,
        }),
      )
      if (!sameGap()) return
      const { messages, hasMore } = readMessagePage(body)
      merging.mergePage(channelId, messages)
      const top = Math.max(gap.afterSeq, ...messages.filter(hasSeq).map((m) => m.seq!))
      if (!hasMore || top <= gap.afterSeq) state.gap = null
      else state.gap = { afterSeq: top, beforeSeq: gap.beforeSeq }
    } catch (error) {
      if (!sameGap()) return
      console.warn('[chat] gap fill failed', channelId, error)
      state.gapError = loadErrorText(error)
    } finally {
      if (ticket.isCurrent()) state.loadingGap = false
    }
  }

  return { hydrateChannel, loadHistory, revealMessage, loadGap }
}

export type History = ReturnType<typeof createHistory>
