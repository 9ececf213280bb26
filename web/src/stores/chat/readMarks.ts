// Posting per-message read marks. The chat screen and the thread view both mark through here, so a
// message is posted once however many screens show it, and a refused one is not asked again.
import type { ChatContext } from './chatContext'
import { messagePath } from './servicePaths'

// Enough to remember a long reading session without growing for ever.
export const REMEMBERED_MARKS = 5000

export function createReadMarks(ctx: ChatContext, applyReceipt: (messageId: string, userId: string, channelId: string) => void) {
  const running = new Map<string, Promise<void>>()
  const marked = new Set<string>()

  function remember(id: string): void {
    marked.add(id)
    if (marked.size > REMEMBERED_MARKS) marked.delete(marked.values().next().value as string)
  }

  /** Posts the mark and applies the own receipt; a second call for the same message shares the first. */
  function markRead(messageId: string, channelId: string): Promise<void> {
    if (marked.has(messageId)) return Promise.resolve()
    const held = running.get(messageId)
    if (held) return held
    const team = ctx.teamId() ?? ''
    const user = ctx.userId() ?? ''
    if (!team || !user || !channelId || messageId.startsWith('local-')) return Promise.resolve()
    const post = (async () => {
      try {
        await ctx.deps.api.post(`${messagePath(team, channelId, messageId)}/read`)
        remember(messageId)
        applyReceipt(messageId, user, channelId)
      } finally {
        running.delete(messageId)
      }
    })()
    running.set(messageId, post)
    return post
  }

  const wasMarked = (messageId: string) => marked.has(messageId)

  function forgetMarks(): void {
    marked.clear()
  }

  return { markRead, wasMarked, forgetMarks }
}
