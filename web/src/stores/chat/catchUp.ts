// Catching every channel in memory up with the service after the client was away.
import { errorStatus } from '@/services/api/apiErrors'
import { readMessagePage } from './answerShapes'
import type { ChatContext } from './chatContext'
import { dropIslandBelow } from './holes'
import { hasSeq, type ChannelState } from './messageModel'
import type { Merging } from './merging'
import { pageQuery } from './servicePaths'
import type { Threads } from './threads'

export const CATCH_UP_PAGE = 100
export const CATCH_UP_PAGES = 10

export interface CatchUpHooks {
  removeThreadRoot(rootId: string, channelId: string): void
  notifyMissed(channelId: string, fromSeq: number): void
}

export function createCatchUp(ctx: ChatContext, merging: Merging, threads: Threads, hooks: CatchUpHooks) {
  const { deps } = ctx
  let running: Promise<void> | null = null

  /**
   * Pages back from the top until they meet what memory held; what stays unfetched becomes the gap.
   * Answers the highest seq the catch-up's pages reached (the live messages above it came meanwhile).
   */
  async function catchUpChannel(channelId: string, state: ChannelState, from: number): Promise<number> {
    const ticket = ctx.ticket(channelId)
    const team = ticket.teamId ?? ''
    const start = state.gap ? from : Math.max(0, from - CATCH_UP_PAGE)
    let lowest: number | null = null
    let reached = from
    for (let page = 0; page < CATCH_UP_PAGES; page++) {
      const lastBefore = state.lastSeq
      const query =
        lowest === null
          ? { after_seq: start, limit: CATCH_UP_PAGE }
          : { after_seq: start, before_seq: lowest, limit: CATCH_UP_PAGE }
      const { messages } = readMessagePage(await deps.api.get(pageQuery(team, channelId, query)))
      if (!ticket.isCurrent()) return reached
      if (messages.length === 0) {
        // Nothing above the start any more: what memory shows there was deleted meanwhile.
        if (page === 0) merging.mergeAuthoritative(channelId, [], ticket.teamId, { floor: start + 1, hint: lastBefore })
        return reached
      }
      const hint = page === 0 && messages.length < CATCH_UP_PAGE ? lastBefore : undefined
      merging.mergeAuthoritative(channelId, messages, ticket.teamId, { hint })
      const seqs = messages.filter(hasSeq).map((m) => m.seq!)
      if (seqs.length === 0) return reached
      if (page === 0) reached = Math.max(from, ...seqs)
      lowest = Math.min(...seqs)
      if (lowest <= from + 1) return reached
    }
    console.warn('[chat] gave up closing the history gap', channelId, from)
    if (lowest !== null && lowest > from + 1) {
      if (state.gap) dropIslandBelow(state, state.gap.afterSeq)
      state.gap = { afterSeq: from, beforeSeq: lowest }
      state.gapError = null
      state.diskFloor = Math.min(state.diskFloor ?? lowest, lowest)
      void deps.cache.replaceSeqRange(channelId, 0, lowest - 1, [], ticket.teamId)
      throw new GaveUp()
    }
    return reached
  }

  async function resyncThreads(channelId: string, state: ChannelState): Promise<void> {
    for (const [rootId, thread] of Object.entries(state.threads)) {
      if (!thread.loaded) continue
      try {
        await threads.loadThread(rootId, { force: true, channelId })
      } catch (error) {
        if (errorStatus(error) === 404) hooks.removeThreadRoot(rootId, channelId)
        else console.warn('[chat] failed to resync thread', rootId, error)
      }
    }
  }

  async function run(refresh?: Promise<unknown>): Promise<void> {
    const remembered: Array<[string, number]> = []
    for (const [channelId, state] of [...ctx.channels]) {
      state.offlineFloor = false
      state.gapError = null
      if (state.lastSeq === 0) continue
      const from = state.lastSeq
      try {
        const caughtUpTo = await catchUpChannel(channelId, state, from)
        if (ctx.channels.get(channelId) === state) ctx.markInStep(channelId, caughtUpTo)
      } catch (error) {
        if (!(error instanceof GaveUp)) console.warn('[chat] failed to sync missed messages', channelId, error)
      }
      remembered.push([channelId, from])
      await resyncThreads(channelId, state)
    }
    await refresh?.catch(() => undefined)
    for (const [channelId, from] of remembered) hooks.notifyMissed(channelId, from)
  }

  function syncMissedMessages(refresh?: Promise<unknown>): Promise<void> {
    running ??= run(refresh).finally(() => (running = null))
    return running
  }

  return { syncMissedMessages }
}

class GaveUp extends Error {}
