// Message text as blocks: each code or markdown block stands alone, the other pieces flow together.
import type { ContentSegment } from '@/utils/text/messageTokenizer'

export type TextGroup =
  | { kind: 'code-block'; code: string; lang?: string }
  | { kind: 'markdown'; source: string }
  | { kind: 'inline'; parts: ContentSegment[] }

export function groupSegments(segments: ContentSegment[]): TextGroup[] {
  const groups: TextGroup[] = []
  let inline: ContentSegment[] | null = null
  for (const s of segments) {
    if (s.type === 'code-block') {
      inline = null
      groups.push({ kind: 'code-block', code: s.code, lang: s.lang })
    } else if (s.type === 'markdown') {
      inline = null
      groups.push({ kind: 'markdown', source: s.source })
    } else {
      if (!inline) groups.push({ kind: 'inline', parts: (inline = []) })
      inline.push(s)
    }
  }
  return groups
}
