// Row heights guessed before a row is measured, from cached per-message text statistics.
import { findCodeSpans } from '@/utils/text/messageTokenizer'
import { isMarkdownLanguage } from '@/utils/text/codeHighlighter'
import { isImageType, isVideoType } from '@/utils/text/fileKinds'
import type { Message } from './messageModel'
import { albumHeight, imageBox } from './mediaBoxes'
import { continuesGroup, isDateRow, isGapRow, isMessageRow, isSystemRow, START_ROW, UNREAD_ROW, type MessageRow } from './messageRows'
import { attachmentsOf } from './attachmentList'

export interface ListColumns {
  text: number
  caption: number
  code: number
}

export const DEFAULT_COLUMNS: ListColumns = { text: 30, caption: 35, code: 26 }
const LINE_CAP = 2000

export function listColumns(width: number | null | undefined): ListColumns {
  if (!width || !Number.isFinite(width) || width <= 0) return { ...DEFAULT_COLUMNS }
  const t = Math.max(1, width - 74)
  const n = 0.9 * t
  const bubble = (o: number) => Math.min(t, Math.max(o, n), 480)
  const columns = (x: number, c: number) => Math.max(1, Math.floor(x / c))
  return { text: columns(bubble(240) - 28, 7), caption: columns(bubble(268) - 22, 7), code: columns(Math.min(n, 560) - 48, 8) }
}

// Marks stack on the letter before them (spacing marks do take room), joiners, selectors and skin
// tones fold into the emoji they follow, and a Khmer subscript sits under its consonant: none takes a
// column. Counted as letters, a line of stacked accents was guessed
// several lines tall, and the list's end moved by the difference once the rows were measured.
const NO_COLUMN = /^[\p{Mn}\p{Me}\p{Cf}\u{1F3FB}-\u{1F3FF}]$/u
const JOINER = 0x200d
const KHMER_COENG = 0x17d2

export function weightedLength(text: string): number {
  let length = 0
  let joined = false
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i)
    if (code < 128) {
      length += 1
      joined = false
      continue
    }
    const point = text.codePointAt(i)!
    if (point > 0xffff) i++
    if (NO_COLUMN.test(String.fromCodePoint(point))) {
      joined ||= point === JOINER || point === KHMER_COENG
      continue
    }
    // A wide letter or a pictograph; one joined onto the one before draws inside it.
    if (!joined) length += 1.8
    joined = false
  }
  return length
}

const HEADING = /^ {0,3}(#{1,6})\s+(.*)$/
const HEADING_START = /^ {0,3}#{1,6}\s/
const RULE = /^ {0,3}([-*_])(?:\s*\1){2,}\s*$/
const QUOTE = /^ {0,3}>/
const LIST_ITEM = /^ {0,3}(?:[-*+]|\d{1,9}[.)])\s/

// A heading inside a markdown block: its weighted lengths as a heading and as the plain line.
interface HeadingShape {
  level: number
  heading: number
  line: number
}

function addHeadings(source: string, headings: HeadingShape[]): void {
  for (const line of source.split('\n')) {
    const match = HEADING.exec(line)
    if (match) headings.push({ level: match[1].length, heading: weightedLength(match[2]), line: weightedLength(line) })
  }
}

function headingExtra(headings: readonly HeadingShape[], textColumns: number): number {
  const r = textColumns / 30
  const h1 = Math.max(1, Math.round(23 * r))
  const h2 = Math.max(1, Math.round(26 * r))
  let extra = 0
  for (const { level, heading, line } of headings) {
    const [cols, lineHeight] = level === 1 ? [h1, 28] : level === 2 ? [h2, 24] : [textColumns, 22]
    const asHeading = Math.max(1, Math.ceil(heading / cols)) * lineHeight
    const asText = Math.max(1, Math.ceil(line / textColumns)) * 22
    extra += Math.max(0, asHeading - asText)
  }
  return extra
}

function blockBoundaries(source: string): number {
  let blocks = 0
  let current: string | null = null
  for (const raw of source.split('\n')) {
    const line = raw.trimEnd()
    if (line === '') {
      current = null
      continue
    }
    if (HEADING_START.test(line) || RULE.test(line)) {
      blocks++
      current = null
      continue
    }
    const kind = QUOTE.test(line) ? 'quote' : LIST_ITEM.test(line) ? 'list' : 'paragraph'
    if (kind !== current) {
      blocks++
      current = kind
    }
  }
  return Math.max(0, blocks - 1)
}

export interface ContentStats {
  segments: readonly number[]
  codeLines: number
  blocks: number
  mdBlocks: number
  mdHeadingPx: number
  mdGapPx: number
}

// What a text's height depends on apart from the list's width: read once per text, so a change of
// width (the list's first layout, a resized window) costs arithmetic, not another parse.
interface TextShape {
  segments: readonly number[]
  codeLengths: readonly number[]
  blocks: number
  mdBlocks: number
  headings: readonly HeadingShape[]
  mdGapPx: number
}

function textShape(content: string): TextShape {
  let rest = ''
  let pos = 0
  const codeLengths: number[] = []
  const headings: HeadingShape[] = []
  let blocks = 0
  let mdBlocks = 0
  let mdGapPx = 0
  for (const span of findCodeSpans(content)) {
    rest += content.slice(pos, span.start)
    pos = span.end
    if (span.kind === 'inline') {
      rest += span.code
    } else if (span.lang !== undefined && isMarkdownLanguage(span.lang)) {
      rest += span.code
      blocks++
      mdBlocks++
      addHeadings(span.code, headings)
      mdGapPx += 8 * blockBoundaries(span.code)
    } else {
      blocks++
      // Every line takes at least one row, so lines past the cap cannot change the figure.
      for (const line of span.code.split('\n')) {
        if (codeLengths.length >= LINE_CAP) break
        codeLengths.push(weightedLength(line))
      }
    }
  }
  rest += content.slice(pos)
  return { segments: rest.split('\n').map(weightedLength), codeLengths, blocks, mdBlocks, headings, mdGapPx }
}

function statsFor(shape: TextShape, textColumns: number, codeColumns: number): ContentStats {
  let codeLines = 0
  for (const length of shape.codeLengths) {
    codeLines += Math.max(1, Math.ceil(length / codeColumns))
    if (codeLines >= LINE_CAP) break
  }
  return {
    segments: shape.segments,
    codeLines: Math.min(codeLines, LINE_CAP),
    blocks: shape.blocks,
    mdBlocks: shape.mdBlocks,
    mdHeadingPx: headingExtra(shape.headings, textColumns),
    mdGapPx: shape.mdGapPx,
  }
}

export function computeContentStats(content: string, textColumns: number, codeColumns: number): ContentStats {
  return statsFor(textShape(content), textColumns, codeColumns)
}

interface StatsCache {
  content: string
  shape: TextShape
  text: number
  code: number
  stats: ContentStats
}
const statsCache = new WeakMap<Message, StatsCache>()

export function contentStats(m: Message, columns: ListColumns): ContentStats {
  const content = m.content ?? ''
  const cached = statsCache.get(m)
  if (cached && cached.content === content) {
    if (cached.text !== columns.text || cached.code !== columns.code) {
      cached.stats = statsFor(cached.shape, columns.text, columns.code)
      cached.text = columns.text
      cached.code = columns.code
    }
    return cached.stats
  }
  const shape = textShape(content)
  const stats = statsFor(shape, columns.text, columns.code)
  statsCache.set(m, { content, shape, text: columns.text, code: columns.code, stats })
  return stats
}

export function textLines(stats: ContentStats, columns: number, inlineMeta: boolean): number {
  let lines = 0
  const last = stats.segments.length - 1
  for (let i = 0; i <= last; i++) {
    const length = stats.segments[i] + (inlineMeta && i === last ? 8 : 0)
    lines += Math.max(1, Math.ceil(length / columns))
    if (lines >= LINE_CAP) return LINE_CAP
  }
  return lines
}

export function codeHeight(stats: ContentStats): number {
  return (stats.blocks - stats.mdBlocks) * 34 + stats.codeLines * 19.5 + stats.mdHeadingPx + stats.mdGapPx
}

export type Alignment = 'bubbles' | 'left'

export function estimateRowHeight(
  row: MessageRow | null | undefined,
  previous: MessageRow | null | undefined,
  selfId: string,
  columns: ListColumns,
  alignment: Alignment = 'left',
): number {
  if (!row) return 64
  if (row.id === START_ROW) return 40
  if (isDateRow(row)) return 44
  if (row.id === UNREAD_ROW) return 33
  if (isGapRow(row)) return 44
  if (!isMessageRow(row)) return 44
  if (isSystemRow(row)) return 40
  const m = row
  const content = m.content ?? ''
  const reactions = (m.reactions?.length ?? 0) > 0
  const stats = contentStats(m, columns)
  const fenced = stats.blocks > 0
  const failed = m.status === 'failed'
  const threadLine = (m.reply_count ?? 0) > 0 ? 28 : 0
  const linkCard = !m.link_url ? 0 : m.link_preview?.status === 'failed' ? 44 : 210
  const inlineMeta = !!content && !fenced && !m.link_url && !reactions && !failed
  const metaLine = inlineMeta ? 0 : reactions ? 25 : 18
  const caption = content && m.file_url ? 3 + textLines(stats, columns.caption, inlineMeta) * 22 + codeHeight(stats) : 0
  const header = continuesGroup(previous, m) ? 0 : m.sender_id === selfId && alignment === 'bubbles' ? 20 : 40
  const quote = m.reply_to ? 48 : 0
  const extras = threadLine + linkCard + header + caption + metaLine + quote
  const inset = !m.reply_to && !m.link_url && !failed ? 6 : 16
  // Only an album has more than one attachment: the others are not copied out on every pass.
  if (Array.isArray(m.attachments) && m.attachments.length > 1) return albumHeight(attachmentsOf(m)) + inset + extras
  if (m.file_url && isImageType(m.file_mime_type)) return imageBox(m.file_width, m.file_height).height + inset + extras
  if (m.file_url && isVideoType(m.file_mime_type)) return 146 + inset + extras
  if (m.voice_url || (m.status === 'pending' && m.voice_duration != null)) return 60 + extras
  if (m.file_url) return 78 + extras
  return 44 + extras + (textLines(stats, columns.text, inlineMeta) - 1) * 22 + codeHeight(stats)
}
