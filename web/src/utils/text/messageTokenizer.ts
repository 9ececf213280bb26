// Cuts message content into plain text, links, mentions, inline code, code blocks and markdown blocks.
// Offsets are UTF-16 code units (string indices), as the service counts them.
import { isMarkdownLanguage } from './codeHighlighter'
import { markdownPlainText } from './markdownParser'

export interface CodeSpan {
  kind: 'block' | 'inline'
  start: number
  end: number
  code: string
  lang?: string
}

export interface MentionRecord {
  kind: string
  user_id?: string | null
  card_id?: string | null
  start_offset: number
  length: number
  [field: string]: unknown
}

export type ContentSegment =
  | { type: 'text'; value: string }
  | { type: 'url'; value: string; href: string }
  | { type: 'mention'; value: string; mention: MentionRecord }
  | { type: 'code'; value: string; code: string }
  | { type: 'code-block'; value: string; code: string; lang?: string }
  | { type: 'markdown'; value: string; source: string }

const FENCE = '```'
const MAX_LANG = 20
const LANG_CHAR = /[A-Za-z0-9+#._-]/

function fencedBlock(content: string, open: number, close: number): CodeSpan | null {
  let bodyStart = open + FENCE.length
  let tagEnd = bodyStart
  while (tagEnd < close && tagEnd - bodyStart < MAX_LANG && LANG_CHAR.test(content[tagEnd])) tagEnd++
  let lang: string | undefined
  if (tagEnd > bodyStart && content[tagEnd] === '\n') {
    lang = content.slice(bodyStart, tagEnd)
    bodyStart = tagEnd
  }
  if (content[bodyStart] === '\n' && bodyStart < close) bodyStart++
  let bodyEnd = close
  if (bodyEnd > bodyStart && content[bodyEnd - 1] === '\n') bodyEnd--
  if (bodyEnd <= bodyStart) return null
  const span: CodeSpan = { kind: 'block', start: open, end: close + FENCE.length, code: content.slice(bodyStart, bodyEnd) }
  if (lang !== undefined) span.lang = lang
  return span
}

function inlineSpans(content: string, from: number, to: number, out: CodeSpan[]): void {
  let i = from
  let lineEnd = -1
  while (i < to) {
    const b = content.indexOf('`', i)
    if (b < 0 || b >= to) return
    if (lineEnd < b) {
      const newline = content.indexOf('\n', b)
      lineEnd = newline < 0 || newline > to ? to : newline
    }
    const c = content.indexOf('`', b + 1)
    if (c < 0 || c >= lineEnd) {
      i = lineEnd < to ? lineEnd + 1 : to
      continue
    }
    if (c === b + 1) {
      i = c
      continue
    }
    out.push({ kind: 'inline', start: b, end: c + 1, code: content.slice(b + 1, c) })
    i = c + 1
  }
}

export function findCodeSpans(content: string): CodeSpan[] {
  if (!content.includes('`')) return []
  const blocks: CodeSpan[] = []
  let p = 0
  for (;;) {
    const open = content.indexOf(FENCE, p)
    if (open < 0) break
    const close = content.indexOf(FENCE, open + FENCE.length)
    if (close < 0) break
    const block = fencedBlock(content, open, close)
    if (block) blocks.push(block)
    p = close + FENCE.length
  }
  const spans: CodeSpan[] = []
  let stretch = 0
  for (const block of blocks) {
    inlineSpans(content, stretch, block.start, spans)
    spans.push(block)
    stretch = block.end
  }
  inlineSpans(content, stretch, content.length, spans)
  return spans
}

export function withScheme(link: string): string {
  return /^https?:\/\//i.test(link) ? link : `https://${link}`
}

export function linkHost(link: string): string {
  try {
    return new URL(withScheme(link)).hostname.replace(/^www\./, '')
  } catch {
    return link
  }
}

const LEADING = new Set(['<', '(', '[', '{', '"', "'"])
const TRAILING = new Set(['.', ',', ';', ':', '!', '?', ')', ']', '}', '>', '»', '"', "'"])

function isLink(candidate: string): boolean {
  const lower = candidate.toLowerCase()
  return (
    (lower.startsWith('http://') || lower.startsWith('https://') || lower.startsWith('www.')) &&
    candidate.length >= 8 &&
    candidate.includes('.')
  )
}

export function linkify(text: string): ContentSegment[] {
  const out: ContentSegment[] = []
  let pending = ''
  for (const [run] of text.matchAll(/\s+|\S+/g)) {
    let start = 0
    let end = run.length
    while (start < end && LEADING.has(run[start])) start++
    while (end > start && TRAILING.has(run[end - 1])) end--
    const candidate = run.slice(start, end)
    if (/\S/.test(run) && isLink(candidate)) {
      pending += run.slice(0, start)
      if (pending) out.push({ type: 'text', value: pending })
      out.push({ type: 'url', value: candidate, href: withScheme(candidate) })
      pending = run.slice(end)
    } else pending += run
  }
  if (pending) out.push({ type: 'text', value: pending })
  return out
}

function codeSegment(content: string, span: CodeSpan): ContentSegment {
  const value = content.slice(span.start, span.end)
  if (span.kind === 'inline') return { type: 'code', value, code: span.code }
  if (span.lang !== undefined && isMarkdownLanguage(span.lang)) return { type: 'markdown', value, source: span.code }
  const block: ContentSegment = { type: 'code-block', value, code: span.code }
  if (span.lang !== undefined) block.lang = span.lang
  return block
}

function usableMentions(mentions: MentionRecord[] | null | undefined): MentionRecord[] {
  if (!mentions || mentions.length === 0) return []
  return mentions
    .filter((m) => Number.isFinite(m.start_offset) && Number.isFinite(m.length) && m.length > 0)
    .sort((a, b) => a.start_offset - b.start_offset)
}

export function segmentContent(content: string, mentions?: MentionRecord[] | null): ContentSegment[] {
  const out: ContentSegment[] = []
  const sorted = usableMentions(mentions)
  const withMentions = !!mentions && mentions.length > 0
  let next = 0

  const plain = (from: number, to: number) => {
    if (to <= from) return
    if (!withMentions) {
      out.push(...linkify(content.slice(from, to)))
      return
    }
    while (next < sorted.length && sorted[next].start_offset < from) next++
    let cursor = from
    while (next < sorted.length && sorted[next].start_offset < to) {
      const m = sorted[next++]
      const end = m.start_offset + m.length
      if (end > to || m.start_offset < cursor) continue
      out.push(...linkify(content.slice(cursor, m.start_offset)))
      out.push({ type: 'mention', value: content.slice(m.start_offset, end), mention: m })
      cursor = end
    }
    out.push(...linkify(content.slice(cursor, to)))
  }

  let pos = 0
  for (const span of findCodeSpans(content)) {
    plain(pos, span.start)
    out.push(codeSegment(content, span))
    pos = span.end
  }
  plain(pos, content.length)
  return out
}

function replaceSpans(content: string, replace: (span: CodeSpan) => string): string {
  const spans = findCodeSpans(content)
  if (spans.length === 0) return content
  let out = ''
  let pos = 0
  for (const span of spans) {
    out += content.slice(pos, span.start) + replace(span)
    pos = span.end
  }
  return out + content.slice(pos)
}

export function blankCode(content: string): string {
  return replaceSpans(content, () => ' ')
}

export function flattenCode(content: string): string {
  return replaceSpans(content, (span) =>
    span.kind === 'block' && span.lang !== undefined && isMarkdownLanguage(span.lang)
      ? markdownPlainText(span.code)
      : span.code.replace(/\s*\n\s*/g, ' '),
  )
}
