// Taking messages out of memory: a delete, an expiry, or a range the service no longer holds.
import { toRaw } from 'vue'
import type { ChatContext } from './chatContext'
import { changeList } from './listChanges'
import { hasSeq, type ChannelState, type ChatMessage } from './messageModel'

export type Doomed = (m: ChatMessage) => boolean

function filterInPlace(list: ChatMessage[], keep: (m: ChatMessage) => boolean): void {
  changeList(list, (plain) => {
    let at = 0
    for (const m of plain) if (keep(m)) plain[at++] = m
    plain.length = at
  })
}

/** Removes doomed messages, the threads whose root is doomed, and doomed replies of the others. */
export function removeFromState(state: ChannelState, doomed: Doomed, threadGoes: (rootId: string) => boolean): void {
  const plain = toRaw(state.messages)
  if (plain.some(doomed)) filterInPlace(state.messages, (m) => !doomed(m))
  if (state.pinned.some(doomed)) filterInPlace(state.pinned, (m) => !doomed(m))
  for (const rootId of Object.keys(state.threads)) {
    const thread = state.threads[rootId]
    if (threadGoes(rootId) || (thread.root && doomed(thread.root))) delete state.threads[rootId]
    else if (thread.replies.some(doomed)) filterInPlace(thread.replies, (m) => !doomed(m))
  }
}

export function clearQuotesOf(ctx: ChatContext, doomed: Doomed): void {
  if (ctx.replyTo.value && doomed(ctx.replyTo.value)) ctx.replyTo.value = null
  if (ctx.threadReplyTo.value && doomed(ctx.threadReplyTo.value)) ctx.threadReplyTo.value = null
}

/** Every copy of a message in a channel: its message, its thread roots and replies, its pinned copy. */
export function copiesIn(state: ChannelState, id: string): ChatMessage[] {
  const copies: ChatMessage[] = []
  for (const m of state.messages) if (m.id === id) copies.push(m)
  for (const thread of Object.values(state.threads)) {
    if (thread.root?.id === id) copies.push(thread.root)
    for (const r of thread.replies) if (r.id === id) copies.push(r)
  }
  for (const m of state.pinned) if (m.id === id) copies.push(m)
  return copies
}

/** The thread root's copies in the channel list and as the thread's root. */
export function rootCopies(state: ChannelState, rootId: string): ChatMessage[] {
  const copies = state.messages.filter((m) => m.id === rootId)
  const root = state.threads[rootId]?.root
  if (root && !copies.includes(root)) copies.push(root)
  return copies
}

/**
 * After a removal the channel list may show a last message that is gone: it is reloaded when the
 * service can be reached and the removed seq reaches the listed last message.
 */
export function reloadListIfLast(ctx: ChatContext, channelId: string, seq: number | undefined): void {
  const last = ctx.deps.peers.channel(channelId)?.last_message_seq
  if (!ctx.deps.online() || typeof last !== 'number') return
  if (seq !== undefined && seq < last) return
  void ctx.deps.peers.loadChannels().catch(() => undefined)
}

export function highestSeq(list: readonly ChatMessage[]): number | undefined {
  let high: number | undefined
  for (const m of list) if (hasSeq(m) && (high === undefined || m.seq > high)) high = m.seq
  return high
}
