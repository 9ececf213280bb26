// Mention bookkeeping for a plain text field: mentions point into the text by UTF-16 offsets.

export type MentionKind = 'user' | 'card' | 'everyone'

export interface DraftMention {
  kind: MentionKind
  user_id?: string | null
  card_id?: string | null
  start_offset: number
  length: number
}

export interface MentionCandidate {
  kind: MentionKind
  user_id?: string | null
  card_id?: string | null
  label: string
  hint?: string
  avatar_url?: string | null
}

export interface Trigger {
  trigger: string
  query: string
  start: number
  end: number
}

export interface Edit {
  start: number
  removed: number
  inserted: number
}

const TRIGGER_REACH = 33
const SUGGESTION_LIMIT = 8

const isWhite = (ch: string) => /\s/.test(ch)
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff

export function findTrigger(text: string, caret: number): Trigger | null {
  if (caret < 0 || caret > text.length) return null
  let spaces = 0
  for (let i = caret - 1; i >= Math.max(0, caret - TRIGGER_REACH); i--) {
    const ch = text[i]
    if (ch === '\n') return null
    if (ch === ' ') {
      spaces++
      if (spaces === 2) return null
      continue
    }
    if (ch === '@' || ch === '#') {
      if (i > 0 && !isWhite(text[i - 1])) return null
      const query = text.slice(i + 1, caret)
      if (ch === '#' && query.startsWith(' ')) return null
      return { trigger: ch, query, start: i, end: caret }
    }
  }
  return null
}

export function editDiff(oldText: string, newText: string): Edit {
  if (oldText === newText) return { start: oldText.length, removed: 0, inserted: 0 }
  const shorter = Math.min(oldText.length, newText.length)
  let p = 0
  while (p < shorter && oldText.charCodeAt(p) === newText.charCodeAt(p)) p++
  // Never split a surrogate pair: the edit starts at its high half.
  if (p > 0 && p < shorter && isLowSurrogate(newText.charCodeAt(p))) p--
  let s = 0
  const maxSuffix = shorter - p
  while (
    s < maxSuffix &&
    oldText.charCodeAt(oldText.length - 1 - s) === newText.charCodeAt(newText.length - 1 - s)
  )
    s++
  if (s > 0 && isLowSurrogate(newText.charCodeAt(newText.length - s))) s--
  return { start: p, removed: oldText.length - p - s, inserted: newText.length - p - s }
}

export function shiftMentions(mentions: readonly DraftMention[], oldText: string, newText: string): DraftMention[] {
  if (oldText === newText || mentions.length === 0) return [...mentions]
  const edit = editDiff(oldText, newText)
  const editEnd = edit.start + edit.removed
  const delta = edit.inserted - edit.removed
  const out: DraftMention[] = []
  for (const m of mentions) {
    if (m.start_offset + m.length <= edit.start) out.push(m)
    else if (m.start_offset >= editEnd) out.push({ ...m, start_offset: m.start_offset + delta })
  }
  return out
}

export function insertMention(
  text: string,
  mentions: readonly DraftMention[],
  trigger: Trigger,
  candidate: MentionCandidate,
  label: string,
): { text: string; mentions: DraftMention[]; caret: number } {
  const sign = candidate.kind === 'card' ? '#' : '@'
  const inserted = `${sign}${label} `
  const next = text.slice(0, trigger.start) + inserted + text.slice(trigger.end)
  const shifted = shiftMentions(mentions, text, next)
  shifted.push({
    kind: candidate.kind,
    user_id: candidate.user_id ?? null,
    card_id: candidate.card_id ?? null,
    start_offset: trigger.start,
    length: 1 + label.length,
  })
  shifted.sort((a, b) => a.start_offset - b.start_offset)
  return { text: next, mentions: shifted, caret: trigger.start + inserted.length }
}

export function validMentions(text: string, mentions: readonly DraftMention[]): DraftMention[] {
  return mentions.filter(
    (m) =>
      m.start_offset >= 0 &&
      m.length > 0 &&
      m.start_offset + m.length <= text.length &&
      text[m.start_offset] === (m.kind === 'card' ? '#' : '@'),
  )
}

export function trimForSend(text: string, mentions: readonly DraftMention[]): { content: string; mentions: DraftMention[] } {
  const lead = text.length - text.trimStart().length
  const content = text.trim()
  const moved = mentions.map((m) => ({ ...m, start_offset: m.start_offset - lead }))
  return { content, mentions: validMentions(content, moved) }
}

export function rankCandidates<T extends { label: string }>(candidates: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase()
  if (!q) return candidates.slice(0, SUGGESTION_LIMIT)
  const rank = (label: string) => {
    if (label.startsWith(q)) return 0
    return label.split(/\s+/).some((w) => w.startsWith(q)) ? 1 : 2
  }
  return candidates
    .map((c, i) => ({ c, i, label: c.label.toLowerCase() }))
    .filter((x) => x.label.includes(q))
    .map((x) => ({ ...x, r: rank(x.label) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .slice(0, SUGGESTION_LIMIT)
    .map((x) => x.c)
}
