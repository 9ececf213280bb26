// Deleting a message (by the user or by a frame) and expiring messages under auto-delete.
import { isNetworkError } from '@/services/api/apiErrors'
import type { ChatContext } from './chatContext'
import { hasSeq, isLocalId, isThreadReply, type ChatMessage } from './messageModel'
import { clearQuotesOf, highestSeq, reloadListIfLast, removeFromState, rootCopies } from './removal'
import { messagePath } from './servicePaths'

export interface DeletionHooks {
  channelIdFor(messageId: string): string
  findMessage(messageId: string): ChatMessage | null
  dropTranslations(ids: Iterable<string>): void
  /** Removes a message that never reached the service from this device: its upload and its copies. */
  discardLocal(messageId: string): void
}

function isDue(m: ChatMessage, now: number): boolean {
  if (typeof m.expires_at !== 'string') return false
  const at = Date.parse(m.expires_at)
  return Number.isFinite(at) && at <= now
}

export function createDeletion(ctx: ChatContext, hooks: DeletionHooks) {
  const { deps } = ctx

  function applyDeleted(
    messageId: string,
    rootId?: string | null,
    channelId?: string | null,
    options: { skipCache?: boolean } = {},
  ): void {
    const known = hooks.findMessage(messageId)
    ctx.deleted.add(messageId)
    if (!options.skipCache) {
      void deps.cache.deleteCachedMessage(messageId)
      void deps.cache.removeFiles(channelId || hooks.channelIdFor(messageId), [messageId])
      if (channelId && !rootId && !(known && isThreadReply(known))) {
        reloadListIfLast(ctx, channelId, known && hasSeq(known) ? known.seq : undefined)
      }
    }
    const doomed = (m: ChatMessage) => m.id === messageId
    clearQuotesOf(ctx, doomed)
    const states = channelId ? [ctx.channels.get(channelId)].filter((s) => !!s) : [...ctx.channels.values()]
    for (const state of states) {
      removeFromState(state!, doomed, (id) => id === messageId)
    }
    if (!rootId) return
    for (const [id, state] of channelId ? [[channelId, states[0]] as const] : [...ctx.channels]) {
      if (!state) continue
      const counted = ctx.counted.get(id)
      if (!counted?.delete(messageId)) continue
      for (const root of rootCopies(state, rootId)) {
        root.reply_count = Math.max(0, (typeof root.reply_count === 'number' ? root.reply_count : 0) - 1)
        ctx.writeThrough(id, root)
      }
    }
  }

  async function deleteMessage(messageId: string): Promise<void> {
    // The service has no such message: asking it would fail, and the parked frame would still go out.
    if (isLocalId(messageId)) {
      // Its frame may already be on its way: the echo must not bring it back.
      ctx.deleted.add(messageId)
      hooks.discardLocal(messageId)
      await deps.socket.discardQueued(messageId)
      return
    }
    const m = hooks.findMessage(messageId)
    const channelId = hooks.channelIdFor(messageId)
    await deps.api.delete(messagePath(ctx.teamId() ?? '', channelId, messageId))
    applyDeleted(messageId, m?.thread_root_id ?? null, channelId)
  }

  // Echoes deleted here whose delete at the service found no connection: asked again once online.
  const owed = new Map<string, { team: string; channel: string }>()

  function deleteAtService(id: string, team: string, channel: string): void {
    deps.api.delete(messagePath(team, channel, id)).then(
      () => owed.delete(id),
      (error: unknown) => {
        if (isNetworkError(error)) return void owed.set(id, { team, channel })
        owed.delete(id)
        console.warn('[chat] could not delete a message deleted before its echo', error)
      },
    )
  }

  /**
   * Whether an arriving message stays out because it was deleted here. The echo of a text deleted
   * while on its way is deleted at the service too, so the other members lose it as well.
   */
  function keepOut(m: ChatMessage, channelId: string): boolean {
    if (ctx.deleted.has(m.id)) return true
    if (!ctx.deleted.has(m.temp_id) || m.sender_id !== ctx.userId()) return false
    ctx.deleted.add(m.id)
    deleteAtService(m.id, ctx.teamId() ?? '', channelId)
    return true
  }

  function retryOwedDeletes(): void {
    for (const [id, { team, channel }] of [...owed]) if (team === ctx.teamId()) deleteAtService(id, team, channel)
  }

  function forgetOwedDeletes(): void {
    owed.clear()
  }

  /** Expiry of listed messages and of everything due; `maxSeq` absent means: the highest that expires here. */
  async function expireMessages(
    channelId: string,
    ids: readonly string[] = [],
    rootIds: readonly string[] = [],
    maxSeq?: number,
  ): Promise<void> {
    const now = deps.serverNow()
    const listed = new Set(ids)
    const roots = new Set(rootIds)
    const state = ctx.channels.get(channelId)
    const doomed = (m: ChatMessage) => listed.has(m.id) || isDue(m, now)
    const threadGoes = (rootId: string) => roots.has(rootId) || (!!state?.threads[rootId]?.root && doomed(state.threads[rootId].root!))
    const expiring = state ? [...state.messages, ...Object.values(state.threads).flatMap((t) => t.replies)].filter(doomed) : []
    const seq = maxSeq ?? highestSeq(expiring) ?? -1
    if (seq >= 0) reloadListIfLast(ctx, channelId, seq)
    clearQuotesOf(ctx, doomed)
    if (state) {
      hooks.dropTranslations(expiring.map((m) => m.id))
      removeFromState(state, doomed, threadGoes)
    }
    const removed = await deps.cache.expireCachedMessages(channelId, [...listed], now)
    if (removed.length > 0) await deps.cache.removeFiles(channelId, removed)
  }

  return { applyDeleted, deleteMessage, expireMessages, keepOut, retryOwedDeletes, forgetOwedDeletes }
}

export type Deletion = ReturnType<typeof createDeletion>
