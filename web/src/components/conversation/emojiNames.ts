import type { Translate } from '@/utils/text/translate'

const NAMES: Record<string, string> = {
  '👍': 'thumbsUp',
  '✅': 'done',
  '👀': 'eyes',
  '🙏': 'thanks',
  '🎉': 'celebrate',
  '✍️': 'note',
  '🚀': 'rocket',
  '❤️': 'heart',
  '😂': 'laugh',
  '😮': 'wow',
  '😢': 'sad',
  '👎': 'thumbsDown',
}

/** The spoken name of a reaction emoji; an emoji without one is its own label. */
export function emojiLabel(emoji: string, t: Translate): string {
  const name = NAMES[emoji]
  return name ? t(`chat.emoji.${name}`) : emoji
}
