// Which script a message is written in, to decide whether "Translate" is worth offering.
import { blankCode, linkify } from '@/utils/text/messageTokenizer'

interface OffsetMention {
  start_offset: number
  length: number
}

export type DetectedLanguage = 'en' | 'zh' | 'km'

/** The message's own words: mentions, code and links taken out. */
function ownText(content: string, mentions?: OffsetMention[] | null): string {
  let text = content ?? ''
  const usable = (mentions ?? [])
    .filter((m) => m.start_offset >= 0 && m.length > 0 && m.start_offset + m.length <= text.length)
    .sort((a, b) => b.start_offset - a.start_offset)
  for (const m of usable) text = text.slice(0, m.start_offset) + ' ' + text.slice(m.start_offset + m.length)
  return linkify(blankCode(text))
    .filter((s) => s.type === 'text')
    .map((s) => s.value)
    .join('')
}

function weights(content: string, mentions?: OffsetMention[] | null): Record<DetectedLanguage, number> {
  let en = 0
  let zh = 0
  let km = 0
  for (const ch of ownText(content, mentions)) {
    const cp = ch.codePointAt(0)!
    if (cp >= 0x1780 && cp <= 0x17ff) km++
    else if ((cp >= 0x4e00 && cp <= 0x9fff) || (cp >= 0x3400 && cp <= 0x4dbf)) zh++
    else if ((cp >= 0x41 && cp <= 0x5a) || (cp >= 0x61 && cp <= 0x7a)) en++
  }
  return { en, zh: 3 * zh, km }
}

export function scriptScore(content: string, mentions?: OffsetMention[] | null): number {
  const w = weights(content, mentions)
  return w.en + w.zh + w.km
}

export function detectLanguage(content: string, mentions?: OffsetMention[] | null): DetectedLanguage | null {
  const ranked = Object.entries(weights(content, mentions)).sort((a, b) => b[1] - a[1])
  if (ranked[0][1] === 0 || ranked[0][1] === ranked[1][1]) return null
  return ranked[0][0] as DetectedLanguage
}
