// The user's own reaction (shown at once, rolled back when the service refuses) and the service's
// reaction updates.
import type { ChatContext } from './chatContext'
import type { ChatMessage, Reaction } from './messageModel'
import { ownEmoji, reactionsFromService, toggledReactions } from './reactionRules'
import { copiesIn } from './removal'
import { messagePath } from './servicePaths'

export function createReactions(
  ctx: ChatContext,
  findMessage: (id: string) => ChatMessage | null,
  channelIdFor: (id: string) => string,
) {
  const { deps } = ctx

  function everyCopy(messageId: string, channelId?: string): Array<[string, ChatMessage]> {
    const out: Array<[string, ChatMessage]> = []
    for (const [id, state] of ctx.channels) {
      if (channelId && id !== channelId) continue
      for (const m of copiesIn(state, messageId)) out.push([id, m])
    }
    return out
  }

  function setOn(messageId: string, reactions: Reaction[], channelId?: string): void {
    for (const [id, m] of everyCopy(messageId, channelId)) {
      m.reactions = reactions.map((r) => ({ ...r, users: [...r.users] }))
      ctx.writeThrough(id, m)
    }
  }

  function myReaction(messageId: string): string | null {
    return ownEmoji(findMessage(messageId)?.reactions)
  }

  async function setReaction(messageId: string, emoji: string): Promise<void> {
    const m = findMessage(messageId)
    if (!m || m.status === 'pending' || m.status === 'failed') return
    const before = (m.reactions ?? []).map((r) => ({ ...r, users: [...(r.users ?? [])] }))
    const current = ownEmoji(before)
    const me = { id: ctx.userId(), name: deps.peers.nickname() ?? '', avatar_url: deps.peers.userAvatar() }
    setOn(messageId, toggledReactions(before, emoji, me))
    const path = `${messagePath(ctx.teamId() ?? '', channelIdFor(messageId), messageId)}/reaction`
    try {
      if (emoji === current) await deps.api.delete(path)
      else {
        await deps.api.put(path, { emoji })
        deps.peers.noteRecentEmoji(emoji)
      }
    } catch (error) {
      setOn(messageId, before)
      throw error
    }
  }

  function applyReactionsUpdate(
    messageId: string,
    reactions: unknown,
    actorId: string | undefined,
    actorEmoji: string | undefined,
    channelId?: string,
  ): void {
    const mine = actorId && actorId === ctx.userId() ? (actorEmoji ?? null) : myReaction(messageId)
    setOn(messageId, reactionsFromService(reactions, mine), channelId)
  }

  return { myReaction, setReaction, applyReactionsUpdate }
}
