// How the user's own reaction changes a message's reactions, and the order reactions are shown in.
import { sortReactions } from '@/utils/text/peopleFormat'
import type { Reaction, ReactionUser } from './messageModel'

export const REACTION_USERS_KEPT = 3


export function ownEmoji(reactions: readonly Reaction[] | undefined): string | null {
  return reactions?.find((r) => r.reacted)?.emoji ?? null
}

/**
 * The reactions after the user picks `emoji`: the same emoji again takes the reaction back,
 * another one moves it.
 */
export function toggledReactions(reactions: readonly Reaction[] | undefined, emoji: string, me: ReactionUser): Reaction[] {
  const current = ownEmoji(reactions)
  const next: Reaction[] = []
  for (const r of reactions ?? []) {
    const copy: Reaction = { ...r, users: [...(r.users ?? [])], reacted: false }
    if (r.emoji === current) {
      copy.count = Math.max(0, copy.count - 1)
      copy.users = copy.users.filter((u) => u.id !== me.id)
      if (copy.count === 0) continue
    }
    next.push(copy)
  }
  if (emoji !== current) {
    const target = next.find((r) => r.emoji === emoji)
    if (target) {
      target.count += 1
      target.reacted = true
      target.users = [...target.users, me].slice(0, REACTION_USERS_KEPT)
    } else {
      next.push({ emoji, count: 1, reacted: true, users: [me] })
    }
  }
  return sortReactions(next)
}

/** The service's reactions as this user sees them: `reacted` marks the user's own emoji only. */
export function reactionsFromService(list: unknown, myEmoji: string | null): Reaction[] {
  const items = Array.isArray(list) ? list : []
  return sortReactions(
    items
      .filter((r): r is Reaction => !!r && typeof r === 'object' && typeof (r as Reaction).emoji === 'string')
      .map((r) => ({
        emoji: r.emoji,
        count: typeof r.count === 'number' ? r.count : 0,
        users: Array.isArray(r.users) ? r.users.slice() : [],
        reacted: r.emoji === myEmoji,
      })),
  )
}
