// The markdown subset allowed inside md/markdown code blocks. Ordinary message text is never parsed
// for marks. Link targets are only ever http(s) addresses; every other character stays text.

export interface RunMarks {
  href?: string
  bold?: true
  italic?: true
  strike?: true
}

export interface TextRun extends RunMarks {
  text: string
  code?: true
}

export type MarkdownNode =
  | { kind: 'paragraph'; runs: TextRun[] }
  | { kind: 'heading'; level: number; runs: TextRun[] }
  | { kind: 'quote'; runs: TextRun[] }
  | { kind: 'list'; ordered: boolean; items: TextRun[][] }
  | { kind: 'rule' }

/** A link target as a safe address, or null: other schemes, paths and fragments never link. */
export function safeLinkTarget(raw: string): string | null {
  const target = raw.trim()
  if (!target) return null
  if (/^https?:\/\//i.test(target)) return target
  if (/^[A-Za-z][A-Za-z0-9+.-]*:/.test(target)) return null
  if (target.startsWith('/') || target.startsWith('#')) return null
  return target.includes('.') ? `https://${target}` : null
}

/** For each position, the next index at or after it where `test` holds (text.length when none). */
function nextWhere(text: string, test: (i: number) => boolean): Int32Array {
  const next = new Int32Array(text.length + 2).fill(text.length)
  for (let i = text.length - 1; i >= 0; i--) next[i] = test(i) ? i : next[i + 1]
  return next
}

/** Everything the inline scan looks up, built once per text so that the scan stays linear. */
class InlineIndex {
  readonly tick: Int32Array
  readonly bracketClose: Int32Array
  readonly single: Record<'*' | '_', Int32Array>
  readonly double: Record<'*' | '_' | '~', Int32Array>
  readonly runEnd: Int32Array
  readonly parenMatch: Int32Array

  constructor(readonly text: string) {
    const at = (c: string) => (i: number) => text[i] === c
    const pair = (c: string) => (i: number) => text[i] === c && text[i + 1] === c
    this.tick = nextWhere(text, at('`'))
    this.bracketClose = nextWhere(text, at(']'))
    this.single = { '*': nextWhere(text, at('*')), _: nextWhere(text, at('_')) }
    this.double = { '*': nextWhere(text, pair('*')), _: nextWhere(text, pair('_')), '~': nextWhere(text, pair('~')) }
    this.runEnd = new Int32Array(text.length + 1)
    for (let i = text.length - 1; i >= 0; i--) {
      this.runEnd[i] = i + 1 < text.length && text[i + 1] === text[i] ? this.runEnd[i + 1] : i + 1
    }
    this.parenMatch = new Int32Array(text.length).fill(-1)
    const open: number[] = []
    for (let i = 0; i < text.length; i++) {
      if (text[i] === '(') open.push(i)
      else if (text[i] === ')' && open.length) this.parenMatch[open.pop()!] = i
    }
  }
}

interface Frame {
  end: number
  marks: RunMarks
  pos: number
  pendingFrom: number
}

const WORD_BEFORE = /[A-Za-z0-9]/

type Emphasis = { width: 1 | 2; mark: 'bold' | 'italic' | 'strike'; char: '*' | '_' | '~' }

function emphasisAt(text: string, i: number, end: number): Emphasis | null {
  const c = text[i]
  const doubled = i + 1 < end && text[i + 1] === c
  if (c === '~') return doubled ? { width: 2, mark: 'strike', char: '~' } : null
  if (c !== '*' && c !== '_') return null
  return doubled ? { width: 2, mark: 'bold', char: c } : { width: 1, mark: 'italic', char: c }
}

export function parseInlineRuns(text: string, marks: RunMarks = {}): TextRun[] {
  const index = new InlineIndex(text)
  const runs: TextRun[] = []
  const stack: Frame[] = [{ end: text.length, marks, pos: 0, pendingFrom: 0 }]

  const flush = (frame: Frame, to: number) => {
    if (to > frame.pendingFrom) runs.push({ text: text.slice(frame.pendingFrom, to), ...frame.marks })
  }
  const enter = (frame: Frame, from: number, to: number, resume: number, extra: RunMarks) => {
    flush(frame, frame.pos)
    frame.pos = resume
    frame.pendingFrom = resume
    stack.push({ end: to, marks: { ...frame.marks, ...extra }, pos: from, pendingFrom: from })
  }

  while (stack.length) {
    const frame = stack[stack.length - 1]
    const { end } = frame
    const i = frame.pos
    if (i >= end) {
      flush(frame, end)
      stack.pop()
      continue
    }
    const c = text[i]

    if (c === '`') {
      const close = index.tick[i + 1]
      if (close < end && close > i + 1) {
        flush(frame, i)
        runs.push({ text: text.slice(i + 1, close), code: true, ...frame.marks })
        frame.pos = close + 1
        frame.pendingFrom = close + 1
      } else frame.pos = i + 1
      continue
    }

    if (c === '[') {
      const close = index.bracketClose[i + 1]
      const paren = close + 1
      const match = close < end && paren < end && text[paren] === '(' ? index.parenMatch[paren] : -1
      if (match < 0 || match >= end) {
        frame.pos = i + 1
        continue
      }
      const href = safeLinkTarget(text.slice(paren + 1, match))
      if (href) enter(frame, i + 1, close, match + 1, { href })
      else frame.pos = match + 1
      continue
    }

    const emphasis = emphasisAt(text, i, end)
    if (emphasis) {
      const { width, char } = emphasis
      if (char === '_' && i > 0 && WORD_BEFORE.test(text[i - 1])) {
        frame.pos = i + width
        continue
      }
      const from = i + width
      const found = width === 2 ? index.double[char][from] : index.single[char as '*' | '_'][from]
      if (found + width <= end) {
        const runEnd = Math.min(index.runEnd[found], end)
        const closerStart = runEnd - width
        if (closerStart > from) {
          enter(frame, from, closerStart, runEnd, { [emphasis.mark]: true })
          continue
        }
      }
    }
    frame.pos = i + 1
  }
  return runs
}

function closeAll(state: BlockState, out: MarkdownNode[]): void {
  closeParagraph(state, out)
  closeQuote(state, out)
  closeList(state, out)
}

interface BlockState {
  paragraph: string[]
  quote: string[]
  list: { ordered: boolean; items: string[] } | null
}

function closeParagraph(state: BlockState, out: MarkdownNode[]): void {
  if (state.paragraph.length) out.push({ kind: 'paragraph', runs: parseInlineRuns(state.paragraph.join(' ')) })
  state.paragraph = []
}

function closeQuote(state: BlockState, out: MarkdownNode[]): void {
  if (state.quote.length) out.push({ kind: 'quote', runs: parseInlineRuns(state.quote.join(' ')) })
  state.quote = []
}

function closeList(state: BlockState, out: MarkdownNode[]): void {
  if (state.list) {
    out.push({ kind: 'list', ordered: state.list.ordered, items: state.list.items.map((item) => parseInlineRuns(item)) })
  }
  state.list = null
}

const RULE = /^(?:-{3,}|\*{3,}|_{3,})$/
const HEADING = /^(#{1,6})\s+(.*)$/
const QUOTE = /^>\s?(.*)$/
const UNORDERED = /^[-*+]\s+(.*)$/
const ORDERED = /^\d{1,9}[.)]\s+(.*)$/

export function parseMarkdownBlocks(source: string): MarkdownNode[] {
  const out: MarkdownNode[] = []
  const state: BlockState = { paragraph: [], quote: [], list: null }
  for (const raw of source.replace(/\r\n?/g, '\n').split('\n')) {
    const line = raw.trim()
    if (!line) {
      closeAll(state, out)
      continue
    }
    if (RULE.test(line)) {
      closeAll(state, out)
      out.push({ kind: 'rule' })
      continue
    }
    const heading = HEADING.exec(line)
    if (heading) {
      closeAll(state, out)
      out.push({ kind: 'heading', level: heading[1].length, runs: parseInlineRuns(heading[2].trim()) })
      continue
    }
    const quote = QUOTE.exec(line)
    if (quote) {
      closeParagraph(state, out)
      closeList(state, out)
      state.quote.push(quote[1])
      continue
    }
    const unordered = UNORDERED.exec(line)
    const ordered = unordered ? null : ORDERED.exec(line)
    const item = unordered ?? ordered
    if (item) {
      closeParagraph(state, out)
      closeQuote(state, out)
      const isOrdered = !!ordered
      if (!state.list || state.list.ordered !== isOrdered) {
        closeList(state, out)
        state.list = { ordered: isOrdered, items: [] }
      }
      state.list.items.push(item[1])
      continue
    }
    closeQuote(state, out)
    closeList(state, out)
    state.paragraph.push(line)
  }
  closeAll(state, out)
  return out
}

const runText = (runs: TextRun[]) => runs.map((r) => r.text).join('')

export function markdownPlainText(source: string): string {
  const parts: string[] = []
  for (const node of parseMarkdownBlocks(source)) {
    if (node.kind === 'rule') continue
    if (node.kind === 'list') parts.push(...node.items.map(runText))
    else parts.push(runText(node.runs))
  }
  return parts.join(' ').replace(/\s+/g, ' ').trim()
}
