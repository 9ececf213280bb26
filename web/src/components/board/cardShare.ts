// The message that shares a card into a conversation: the note, then "#" and the card's title, with
// the card mention over that last line. Offsets count UTF-16 units, as the service's do.
import type { DraftMention } from '@/components/composer/mentionEditing'

export interface SharedCardMessage {
  content: string
  mentions: DraftMention[]
}

export function cardShareMessage(cardId: string, title: string, note: { content: string; mentions: readonly DraftMention[] }): SharedCardMessage {
  const cardText = `#${title}`
  const content = note.content ? `${note.content}\n${cardText}` : cardText
  return {
    content,
    mentions: [
      ...note.mentions,
      { kind: 'card', card_id: cardId, start_offset: content.length - cardText.length, length: cardText.length },
    ],
  }
}
