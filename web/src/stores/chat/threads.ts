// Threads opened in a channel: their newest replies, older replies, and the root's counters.
import { toRaw } from 'vue'
import { readThread } from './answerShapes'
import type { ChatContext } from './chatContext'
import { hasSeq, newThreadState, type ChannelState, type ThreadState } from './messageModel'
import { changeList } from './listChanges'
import { insertSorted, indexOfSame } from './messageOrder'
import { messagePath } from './servicePaths'

export function createThreads(ctx: ChatContext, channelIdFor: (messageId: string) => string) {
  const { deps } = ctx

  function threadFor(rootId: string, state?: ChannelState): ThreadState {
    const s = state ?? ctx.stateFor(ctx.activeChannelId())
    if (!s.threads[rootId]) s.threads[rootId] = newThreadState()
    return s.threads[rootId]
  }

  function resolve(rootId: string, channelId?: string): { team: string; channel: string } {
    const channel = channelId || channelIdFor(rootId)
    const team = ctx.teamId()
    if (!team || !channel) throw new Error(`cannot resolve a channel for thread ${rootId}`)
    return { team, channel }
  }

  async function loadThread(rootId: string, options: { force?: boolean; channelId?: string } = {}): Promise<void> {
    const { team, channel } = resolve(rootId, options.channelId)
    const state = ctx.stateFor(channel)
    const thread = threadFor(rootId, state)
    if (thread.loading || (thread.loaded && !options.force)) return
    thread.loading = true
    const ticket = ctx.ticket(channel)
    const heldBefore = new Set(thread.replies.map((r) => r.id))
    try {
      const answer = readThread(await deps.api.get(`${messagePath(team, channel, rootId)}/thread`))
      if (!ticket.isCurrent() || state.threads[rootId] !== thread) return
      const replies = answer.replies.reverse().map((r) => ({ ...r, status: 'sent' as const }))
      const answered = new Set(replies.map((r) => r.id))
      // Replies that came live while the request ran are newer than its answer and not in its count;
      // replies still on their way stay after the confirmed ones.
      const arrived = thread.replies.filter((r) => hasSeq(r) && !heldBefore.has(r.id) && !answered.has(r.id))
      const pending = thread.replies.filter((r) => !hasSeq(r) && !answered.has(r.id))
      const merged = [...replies]
      for (const r of arrived) insertSorted(merged, r)
      thread.root = answer.root
      thread.replies = [...merged, ...pending]
      thread.hasMore = answer.hasMore
      thread.loaded = true
      const counted = ctx.countedFor(channel)
      for (const r of replies) {
        counted.add(r.id)
        ctx.raiseLastSeq(state, r)
      }
      if (answer.root) {
        const root = answer.root
        if (arrived.length > 0) {
          root.reply_count = (typeof root.reply_count === 'number' ? root.reply_count : 0) + arrived.length
          root.last_reply_at = arrived[arrived.length - 1].created_at ?? root.last_reply_at
        }
        for (const m of state.messages) {
          if (m.id !== rootId) continue
          m.reply_count = root.reply_count
          m.last_reply_at = root.last_reply_at
        }
        ctx.raiseLastSeq(state, root)
      }
    } finally {
      if (toRaw(state.threads[rootId]) === toRaw(thread)) thread.loading = false
    }
  }

  async function loadMoreThreadReplies(rootId: string): Promise<void> {
    const channel = channelIdFor(rootId)
    const team = ctx.teamId()
    const state = ctx.channels.get(channel)
    const thread = state?.threads[rootId]
    if (!team || !state || !thread || !thread.loaded || thread.loading || !thread.hasMore) return
    thread.loading = true
    const ticket = ctx.ticket(channel)
    try {
      const oldest = thread.replies.find(hasSeq)
      const query = oldest ? `?before_seq=${oldest.seq}` : ''
      const answer = readThread(await deps.api.get(`${messagePath(team, channel, rootId)}/thread${query}`))
      if (!ticket.isCurrent() || state.threads[rootId] !== thread) return
      const counted = ctx.countedFor(channel)
      changeList(thread.replies, (list) => {
        for (const r of answer.replies.reverse()) {
          if (indexOfSame(list, r) >= 0) continue
          insertSorted(list, { ...r, status: 'sent' })
          counted.add(r.id)
        }
      })
      thread.hasMore = answer.hasMore
    } finally {
      thread.loading = false
    }
  }

  return { threadFor, loadThread, loadMoreThreadReplies }
}

export type Threads = ReturnType<typeof createThreads>
