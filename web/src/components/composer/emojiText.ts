// Emoji autocomplete, emoticon replacement and fence closing on plain text.
import type { EmojiEntry } from '@/utils/text/emojiCatalog'

export interface EmojiTrigger {
  query: string
  start: number
  end: number
}

const EMOJI_REACH = 25
const EMOJI_LIMIT = 24

const isWhite = (ch: string) => /\s/.test(ch)

export const EMOTICONS: Readonly<Record<string, string>> = {
  ':)': '🙂',
  ':-)': '🙂',
  ':D': '😃',
  ':-D': '😃',
  xD: '😆',
  XD: '😆',
  ';)': '😉',
  ';-)': '😉',
  ':(': '🙁',
  ':-(': '🙁',
  ":'(": '😢',
  '>:(': '😠',
  ':P': '😛',
  ':p': '😛',
  ':-P': '😛',
  ':-p': '😛',
  ':O': '😮',
  ':o': '😮',
  ':-O': '😮',
  ':-o': '😮',
  ':*': '😘',
  ':-*': '😘',
  ':|': '😐',
  ':-|': '😐',
  ':/': '😕',
  ':-/': '😕',
  'B-)': '😎',
  'O:)': '😇',
  '<3': '❤\uFE0F',
  '</3': '💔',
}

export function findEmojiTrigger(text: string, caret: number): EmojiTrigger | null {
  if (caret < 0 || caret > text.length) return null
  for (let i = caret - 1; i >= Math.max(0, caret - EMOJI_REACH); i--) {
    const ch = text[i]
    if (isWhite(ch)) return null
    if (ch !== ':') continue
    if (i > 0 && !isWhite(text[i - 1])) return null
    const query = text.slice(i + 1, caret)
    if (query !== '' && !/^[A-Za-z]{2,24}$/.test(query)) return null
    return { query, start: i, end: caret }
  }
  return null
}

export function insertEmoji(text: string, trigger: EmojiTrigger, emoji: string): { text: string; caret: number } | null {
  if (text.slice(trigger.start, trigger.end) !== `:${trigger.query}`) return null
  const after = text.slice(trigger.end)
  const inserted = after.startsWith(' ') ? emoji : `${emoji} `
  return { text: text.slice(0, trigger.start) + inserted + after, caret: trigger.start + inserted.length }
}

export function rankEmojis(list: readonly EmojiEntry[], query: string): EmojiEntry[] {
  const q = query.toLowerCase()
  if (!q) return list.slice(0, EMOJI_LIMIT)
  const tier = (name: string) => {
    if (name.startsWith(q)) return 0
    return name.split(/\s+/).some((w) => w.startsWith(q)) ? 1 : -1
  }
  return list
    .map((e, i) => ({ e, i, t: tier(e.name.toLowerCase()) }))
    .filter((x) => x.t >= 0)
    .sort((a, b) => a.t - b.t || a.i - b.i)
    .slice(0, EMOJI_LIMIT)
    .map((x) => x.e)
}

const countFences = (text: string) => text.split('```').length - 1
const countTicks = (text: string) => text.split('`').length - 1

export function replaceEmoticon(text: string, position: number): { text: string; delta: number } | null {
  let start = position
  while (start > 0 && !isWhite(text[start - 1])) start--
  const word = text.slice(start, position)
  const emoji = Object.hasOwn(EMOTICONS, word) ? EMOTICONS[word] : undefined
  if (!emoji) return null
  const before = text.slice(0, start)
  if (countFences(before) % 2 === 1) return null
  const line = before.slice(before.lastIndexOf('\n') + 1)
  if (countTicks(line) % 2 === 1) return null
  return { text: before + emoji + text.slice(position), delta: emoji.length - word.length }
}

export function closeFence(text: string, caret: number): { text: string; caret: number } | null {
  const before = text.slice(0, caret)
  if (!before.endsWith('```') || before.endsWith('````')) return null
  if (countFences(before) % 2 === 0) return null
  return { text: `${before}\n\n\`\`\`${text.slice(caret)}`, caret: caret + 1 }
}
