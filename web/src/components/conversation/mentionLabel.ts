// What a mention chip says and whether it leads anywhere.
import type { Mention } from './messageModel'

export function mentionLabel(mention: Mention, text: string): string {
  if (mention.kind === 'card') return mention.card_title || text.replace(/^#/, '')
  if (mention.display_name) return `@${mention.display_name}`
  return text
}

/** A removed member, or a card that was deleted. */
export function mentionGone(mention: Mention): boolean {
  if (mention.kind === 'card') return !mention.is_active || !mention.card_id
  if (mention.kind === 'user') return !mention.is_active
  return false
}

export function mentionClickable(mention: Mention): boolean {
  if (mentionGone(mention)) return false
  return mention.kind === 'card' || (mention.kind === 'user' && !!mention.user_id)
}
