// Sending text and thread replies as pending messages the service's echo confirms; failure and retry.
import type { ChatContext } from './chatContext'
import { newLocalId, type ChatMessage, type Mention } from './messageModel'
import { insertSorted, releaseLocalUrls } from './messageOrder'
import {
  completeMentions,
  pendingMessage,
  quoteOf,
  retryFrame,
  textFrame,
  threadReplyFrame,
  type Quote,
} from './sendFrames'
import { originOf, pendingFromFrame } from './restoredPending'
import type { Threads } from './threads'

export interface SendingHooks {
  findMessage(id: string): ChatMessage | null
  /** The channel whose messages or threads hold the message; "" when none does. */
  channelHolding(id: string): string
}

export function createSending(ctx: ChatContext, threads: Threads, hooks: SendingHooks) {
  const { deps } = ctx

  function author() {
    return { id: ctx.userId(), name: deps.peers.nickname() ?? '' }
  }

  /** The quote fields of a new message in a channel, or in the thread of `rootId`; the quote is taken. */
  function takeQuote(rootId?: string): Quote & { threadRootId?: string } {
    if (!rootId) {
      const quote = quoteOf(ctx.replyTo.value)
      ctx.replyTo.value = null
      return quote
    }
    const quoted = ctx.threadReplyTo.value
    if (quoted && quoted.thread_root_id === rootId) {
      ctx.threadReplyTo.value = null
      return { ...quoteOf(quoted), threadRootId: rootId }
    }
    return { reply_to_id: rootId, threadRootId: rootId }
  }

  /** Puts a pending message where it will be shown: its channel, or its thread's replies. */
  function insertPending(channelId: string, m: ChatMessage): void {
    const state = ctx.stateFor(channelId)
    if (m.thread_root_id) insertSorted(threads.threadFor(m.thread_root_id, state).replies, m)
    else insertSorted(state.messages, m)
  }

  async function sendText(content: string, mentions: Mention[] = []): Promise<ChatMessage | null> {
    let channelId = ctx.activeChannelId()
    if (deps.peers.isDraftDirect()) {
      try {
        channelId = (await deps.peers.ensureActiveChannel()) || ''
      } catch (error) {
        console.warn('[chat] could not open the conversation', error)
        return null
      }
    }
    // A frame without a channel would wait in the outbox forever.
    if (!channelId) {
      console.warn('[chat] no channel to send to')
      return null
    }
    const { threadRootId: _none, ...quote } = takeQuote()
    const m = pendingMessage({
      id: newLocalId(deps.now()),
      channelId,
      author: author(),
      now: deps.now(),
      content,
      mentions: completeMentions(content, mentions),
      quote,
    })
    insertPending(channelId, m)
    deps.socket.sendOrQueue(textFrame(m))
    return m
  }

  function sendThreadReply(rootId: string, content: string, mentions: Mention[] = [], quotedId?: string): ChatMessage | null {
    const channelId = hooks.channelHolding(rootId)
    if (!channelId) {
      console.warn('[chat] thread root unknown, reply not sent', rootId)
      return null
    }
    const quote = takeQuote(rootId)
    if (quotedId && quotedId !== quote.reply_to_id) {
      const quoted = hooks.findMessage(quotedId)
      Object.assign(quote, quoted ? quoteOf(quoted) : { reply_to_id: quotedId, reply_to: undefined })
    }
    const m = pendingMessage({
      id: newLocalId(deps.now()),
      channelId,
      author: author(),
      now: deps.now(),
      content,
      mentions: completeMentions(content, mentions),
      quote: { reply_to_id: quote.reply_to_id, reply_to: quote.reply_to },
      threadRootId: rootId,
    })
    insertPending(channelId, m)
    deps.socket.sendOrQueue(threadReplyFrame(m))
    return m
  }

  /**
   * Shows again, as pending, every message of the team that the service has not answered yet and
   * that is not shown (after a relaunch, or after the team's messages were reset). The outbox sends
   * them; their echo or refusal settles them as for any send. Answers how many came back.
   */
  async function restorePending(): Promise<number> {
    const ticket = ctx.teamGeneration.begin()
    if (!ticket.scope) return 0
    const kept = await deps.socket.unsentFrames(ticket.scope)
    if (!ticket.isCurrent()) return 0
    let restored = 0
    for (const item of kept) {
      const origin = originOf(item.payload)
      if (!origin || hooks.findMessage(origin.messageId) || ctx.deleted.has(origin.messageId)) continue
      const quoted = origin.replyToId ? hooks.findMessage(origin.replyToId) : null
      const quotedRoot = typeof quoted?.thread_root_id === 'string' && quoted.thread_root_id ? quoted.thread_root_id : undefined
      const threadRootId = origin.inThread ? (quotedRoot ?? origin.replyToId) : undefined
      // A thread reply names its root without quoting it; a quoted message shows its summary when known.
      const quotesOne = !!origin.replyToId && origin.replyToId !== threadRootId && !!quoted
      const quote = quotesOne ? quoteOf(quoted) : { reply_to_id: origin.replyToId }
      insertPending(origin.channelId, pendingFromFrame(item, origin, author(), { threadRootId, quote }))
      restored++
    }
    return restored
  }

  function localCopies(id: string): ChatMessage[] {
    const copies: ChatMessage[] = []
    for (const state of ctx.channels.values()) {
      for (const m of state.messages) if (m.id === id) copies.push(m)
      for (const t of Object.values(state.threads)) for (const r of t.replies) if (r.id === id) copies.push(r)
    }
    return copies
  }

  function markFailed(id: string): void {
    for (const m of localCopies(id)) if (m.status !== 'sent') m.status = 'failed'
  }

  function retry(id: string): boolean {
    const m = localCopies(id).find((x) => x.status === 'failed')
    if (!m || m.voice_url || m.file_url) return false
    m.status = 'pending'
    deps.socket.sendOrQueue(retryFrame(m))
    return true
  }

  function discardLocal(id: string): void {
    for (const state of ctx.channels.values()) {
      const at = state.messages.findIndex((m) => m.id === id)
      if (at >= 0) releaseLocalUrls(state.messages.splice(at, 1)[0])
      for (const t of Object.values(state.threads)) {
        const r = t.replies.findIndex((m) => m.id === id)
        if (r >= 0) releaseLocalUrls(t.replies.splice(r, 1)[0])
      }
    }
  }

  return { sendText, sendThreadReply, markFailed, retry, discardLocal, insertPending, takeQuote, author, localCopies, restorePending }
}

export type Sending = ReturnType<typeof createSending>
