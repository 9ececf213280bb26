// Renames a user inside one message's quote, reactions and mentions; says whether anything changed.
type Json = Record<string, unknown>

const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !Array.isArray(v)

export function renameInMessage(
  message: { reply_to?: unknown; reactions?: unknown; mentions?: unknown },
  userId: string,
  name: string,
  quoteIsByUser: boolean,
): boolean {
  let changed = false
  if (quoteIsByUser && isObject(message.reply_to) && message.reply_to.sender_name !== name) {
    message.reply_to.sender_name = name
    changed = true
  }
  for (const reaction of Array.isArray(message.reactions) ? message.reactions : []) {
    const users: unknown[] = isObject(reaction) && Array.isArray(reaction.users) ? reaction.users : []
    for (const user of users) {
      if (isObject(user) && user.id === userId && user.name !== name) {
        user.name = name
        changed = true
      }
    }
  }
  for (const mention of Array.isArray(message.mentions) ? message.mentions : []) {
    if (isObject(mention) && mention.user_id === userId && mention.display_name !== name) {
      mention.display_name = name
      changed = true
    }
  }
  return changed
}
