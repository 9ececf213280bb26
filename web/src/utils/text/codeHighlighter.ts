// Splits code into coloured tokens. Huge pastes stay one plain token so drawing never stalls.
import { LANGUAGES, type LanguageDef } from './languageTable'

export type CodeTokenKind = 'com' | 'str' | 'num' | 'kw' | 'type' | 'fn' | 'punc' | 'plain'

export interface CodeToken {
  kind: CodeTokenKind
  text: string
}

export const MAX_HIGHLIGHT_LENGTH = 20000
export const MAX_HIGHLIGHT_LINES = 400

const PUNCTUATION = new Set('+-*/%=<>!&|^~?:;,.()[]{}@#\\')
const MARKUP_NAME = /[A-Za-z0-9@:._[\]()-]/

function definitionFor(lang: string | null | undefined): LanguageDef | undefined {
  return LANGUAGES.get((lang ?? '').trim().toLowerCase())
}

export function isMarkdownLanguage(lang: string | null | undefined): boolean {
  return definitionFor(lang)?.mode === 'markdown'
}

export function languageLabel(lang: string | null | undefined): string {
  const trimmed = (lang ?? '').trim()
  if (!trimmed) return 'Text'
  return definitionFor(trimmed)?.name ?? trimmed
}

class TokenList {
  readonly tokens: CodeToken[] = []
  push(kind: CodeTokenKind, text: string): void {
    if (!text) return
    const last = this.tokens[this.tokens.length - 1]
    if (last && last.kind === kind) last.text += text
    else this.tokens.push({ kind, text })
  }
}

interface WordSets {
  keywords: Set<string>
  types: Set<string>
  wordChar: (c: string) => boolean
  wordStart: (c: string) => boolean
}

const wordSetCache = new WeakMap<LanguageDef, WordSets>()

function wordSets(def: LanguageDef): WordSets {
  let sets = wordSetCache.get(def)
  if (!sets) {
    const extra = def.wordChars ?? ''
    const split = (words?: string) => new Set((words ?? '').split(' ').filter(Boolean))
    sets = {
      keywords: split(def.keywords),
      types: split(def.types),
      wordChar: (c) => /[A-Za-z0-9_$]/.test(c) || (c !== '' && extra.includes(c)),
      wordStart: (c) => /[A-Za-z_$]/.test(c) || (c !== '' && extra.includes(c)),
    }
    wordSetCache.set(def, sets)
  }
  return sets
}

/** Index just past a string opened at `i` by `quote`. */
function stringEnd(code: string, i: number, quote: string): number {
  let j = i + 1
  while (j < code.length) {
    const c = code[j]
    if (c === '\\') j += 2
    else if (c === quote) return j + 1
    else if (c === '\n' && quote !== '`') return j
    else j++
  }
  return code.length
}

function untilCloser(code: string, from: number, closer: string): number {
  const at = code.indexOf(closer, from)
  return at < 0 ? code.length : at + closer.length
}

function scanCode(code: string, def: LanguageDef): CodeToken[] {
  const out = new TokenList()
  const words = wordSets(def)
  let i = 0
  while (i < code.length) {
    const c = code[i]
    const block = def.block?.find(([open]) => code.startsWith(open, i))
    if (block) {
      const end = untilCloser(code, i + block[0].length, block[1])
      out.push('com', code.slice(i, end))
      i = end
      continue
    }
    const line = def.line?.find((open) => code.startsWith(open, i))
    if (line) {
      const newline = code.indexOf('\n', i)
      const end = newline < 0 ? code.length : newline
      out.push('com', code.slice(i, end))
      i = end
      continue
    }
    const multi = def.multiline?.find(([open]) => code.startsWith(open, i))
    if (multi) {
      const end = untilCloser(code, i + multi[0].length, multi[1])
      out.push('str', code.slice(i, end))
      i = end
      continue
    }
    if (def.str?.includes(c)) {
      const end = stringEnd(code, i, c)
      out.push('str', code.slice(i, end))
      i = end
      continue
    }
    if (c >= '0' && c <= '9' && (i === 0 || !words.wordChar(code[i - 1]))) {
      let j = i + 1
      while (j < code.length && (/[A-Za-z0-9_$]/.test(code[j]) || (code[j] === '.' && /[0-9]/.test(code[j + 1] ?? '')))) j++
      out.push('num', code.slice(i, j))
      i = j
      continue
    }
    if (words.wordStart(c)) {
      let j = i + 1
      while (j < code.length && words.wordChar(code[j])) j++
      const word = code.slice(i, j)
      const key = def.ignoreCase ? word.toLowerCase() : word
      let kind: CodeTokenKind = 'plain'
      if (words.keywords.has(key)) kind = 'kw'
      else if (words.types.has(key)) kind = 'type'
      else {
        let k = j
        while (code[k] === ' ' || code[k] === '\t') k++
        if (code[k] === '(') kind = 'fn'
      }
      out.push(kind, word)
      i = j
      continue
    }
    out.push(PUNCTUATION.has(c) ? 'punc' : 'plain', c)
    i++
  }
  return out.tokens
}

function scanMarkup(code: string): CodeToken[] {
  const out = new TokenList()
  const nameRun = (from: number) => {
    let j = from
    while (j < code.length && MARKUP_NAME.test(code[j])) j++
    return j
  }
  let i = 0
  while (i < code.length) {
    if (code.startsWith('<!--', i)) {
      const end = untilCloser(code, i + 4, '-->')
      out.push('com', code.slice(i, end))
      i = end
      continue
    }
    if (code[i] !== '<') {
      out.push('plain', code[i])
      i++
      continue
    }
    let j = i + 1
    if (code[j] === '/' || code[j] === '!' || code[j] === '?') j++
    out.push('punc', code.slice(i, j))
    const nameEnd = nameRun(j)
    out.push('kw', code.slice(j, nameEnd))
    i = nameEnd
    while (i < code.length && code[i] !== '>') {
      const c = code[i]
      if (c === '"' || c === "'") {
        const end = stringEnd(code, i, c)
        out.push('str', code.slice(i, end))
        i = end
      } else if (c === '=' || c === '/') {
        out.push('punc', c)
        i++
      } else if (MARKUP_NAME.test(c)) {
        const end = nameRun(i)
        out.push('type', code.slice(i, end))
        i = end
      } else {
        out.push('plain', c)
        i++
      }
    }
    if (i < code.length) {
      out.push('punc', '>')
      i++
    }
  }
  return out.tokens
}

function tooManyLines(code: string): boolean {
  let lines = 1
  for (let at = code.indexOf('\n'); at >= 0; at = code.indexOf('\n', at + 1)) {
    if (++lines > MAX_HIGHLIGHT_LINES) return true
  }
  return false
}

export function highlightCode(code: string, lang: string | null | undefined): CodeToken[] {
  if (!code) return []
  const def = definitionFor(lang)
  if (!def || def.mode === 'plain' || def.mode === 'markdown' || code.length > MAX_HIGHLIGHT_LENGTH || tooManyLines(code)) {
    return [{ kind: 'plain', text: code }]
  }
  return def.mode === 'markup' ? scanMarkup(code) : scanCode(code, def)
}
