// Board notes and comments as plain text pieces and mention pieces; a mention that does not point at
// its "@" inside the text is shown as the plain text it covers.
import type { Mention } from '@/stores/boards/boardRecords'

export type TextPart = { kind: 'text'; text: string } | { kind: 'mention'; text: string; mention: Mention & { is_active?: boolean } }

export function mentionParts(text: string, mentions: readonly Mention[] | null | undefined): TextPart[] {
  const parts: TextPart[] = []
  let at = 0
  const ordered = [...(mentions ?? [])].sort((a, b) => a.start_offset - b.start_offset)
  for (const m of ordered) {
    const end = m.start_offset + m.length
    if (m.start_offset < at || m.length <= 0 || end > text.length || text[m.start_offset] !== '@') continue
    if (m.start_offset > at) parts.push({ kind: 'text', text: text.slice(at, m.start_offset) })
    parts.push({ kind: 'mention', text: text.slice(m.start_offset, end), mention: m })
    at = end
  }
  if (at < text.length) parts.push({ kind: 'text', text: text.slice(at) })
  return parts
}
