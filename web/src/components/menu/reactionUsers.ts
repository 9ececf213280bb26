// Who reacted with what to one message, as the service lists it.
import { z } from 'zod'
import { apiGet } from '@/services/api'

export interface ReactionGroup {
  emoji: string
  users: Array<{ id: string; name: string; avatar_url: string | null }>
}

const answerShape = z.object({
  reactions: z.array(
    z.object({
      emoji: z.string().min(1),
      users: z.array(z.object({ id: z.string(), name: z.string().nullish(), avatar_url: z.string().nullish() })),
    }),
  ),
})

/** Groups without users are left out; an answer of another shape is an error. */
export function readReactionUsers(answer: unknown): ReactionGroup[] {
  const parsed = answerShape.parse(answer)
  return parsed.reactions
    .map((g) => ({ emoji: g.emoji, users: g.users.map((u) => ({ id: u.id, name: u.name ?? '', avatar_url: u.avatar_url ?? null })) }))
    .filter((g) => g.users.length > 0)
}

export async function loadReactionUsers(teamId: string, channelId: string, messageId: string): Promise<ReactionGroup[]> {
  if (!teamId || !channelId || !messageId) throw new Error('reaction users asked without a team, channel or message')
  const path = ['teams', teamId, 'channels', channelId, 'messages', messageId, 'reactions'].map(encodeURIComponent).join('/')
  return readReactionUsers(await apiGet(`/${path}`))
}
