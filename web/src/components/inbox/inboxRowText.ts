// The text line of an inbox row: plain pieces, with the mentions that reach the viewer in bold.
import type { InboxItem } from '@/stores/feedRecords'
import { markdownPlainText } from '@/utils/text/markdownParser'
import { previewText, type PreviewSource } from '@/utils/text/messagePreview'
import { segmentContent, type MentionRecord } from '@/utils/text/messageTokenizer'
import { mentionTargets } from '@/utils/text/peopleFormat'
import type { Translate } from '@/utils/text/translate'

export interface TextPiece {
  text: string
  bold: boolean
}

export function inboxRowText(item: InboxItem, viewerId: string, t: Translate): TextPiece[] {
  if (item.kind === 'reaction') return [{ text: t('inbox.reacted', { emoji: String(item.emoji ?? '') }), bold: false }]
  if (item.kind === 'thread_reply') return [{ text: t('inbox.repliedInThread'), bold: false }]
  const raw = typeof item.content === 'string' ? item.content : ''
  const content = raw.trim()
  if (!content) return [{ text: previewText(item as PreviewSource, t), bold: false }]
  // Offsets count from the untrimmed text; trimming the start moves them.
  const lead = raw.length - raw.trimStart().length
  const given = Array.isArray(item.mentions) ? (item.mentions as MentionRecord[]) : []
  const mentions = given.map((m) => ({ ...m, start_offset: m.start_offset - lead }))
  return segmentContent(content, mentions).map((s) => {
    switch (s.type) {
      case 'code-block':
        return { text: s.code.replace(/\s*\n\s*/g, ' '), bold: false }
      case 'markdown':
        return { text: markdownPlainText(s.source), bold: false }
      case 'code':
        return { text: s.code, bold: false }
      case 'mention':
        return { text: s.value, bold: mentionTargets(s.mention, viewerId) }
      default:
        return { text: s.value, bold: false }
    }
  })
}
