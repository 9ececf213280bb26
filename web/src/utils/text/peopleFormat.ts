// Names, initials, mentions, reactions and play marks as screens show them.

export interface MentionLike {
  kind?: string | null
  user_id?: string | null
}

const graphemes =
  typeof Intl !== 'undefined' && 'Segmenter' in Intl ? new Intl.Segmenter(undefined, { granularity: 'grapheme' }) : null

/** The first whole character of a word: never half of a surrogate pair or of a joined emoji. */
function firstCharacter(word: string): string {
  if (graphemes) {
    for (const { segment } of graphemes.segment(word)) return segment
    return ''
  }
  return String.fromCodePoint(word.codePointAt(0) ?? 0)
}

export function initials(name: string | null | undefined): string {
  const parts = (name ?? '').split(' ').filter(Boolean).slice(0, 2)
  const letters = parts.map(firstCharacter).join('').toUpperCase()
  return letters || '?'
}

export function joinNames(names: string[], locale: string): string {
  return new Intl.ListFormat(locale, { style: 'long', type: 'conjunction' }).format(names)
}

export function mentionTargets(mention: MentionLike, userId: string): boolean {
  if (mention.kind === 'card') return false
  if (mention.kind !== 'user') return true
  return mention.user_id === userId
}

export function mentionsViewer(mentions: MentionLike[] | null | undefined, userId: string | null | undefined): boolean {
  if (!mentions?.length || !userId) return false
  return mentions.some((m) => mentionTargets(m, userId))
}

export function sortReactions<T extends { emoji: string; count?: number | null }>(reactions: T[]): T[] {
  const count = (r: T) => (Number.isFinite(r.count) ? (r.count as number) : 0)
  return [...reactions].sort((a, b) => count(b) - count(a) || (a.emoji < b.emoji ? -1 : a.emoji > b.emoji ? 1 : 0))
}

export function isUnplayed(
  m: { sender_id?: string; played?: boolean; played_by_others?: boolean },
  selfId: string,
): boolean {
  return m.sender_id === selfId ? !m.played_by_others : !m.played
}

export function sortByDisplayName<T extends { display_name?: string | null }>(members: T[]): T[] {
  return [...members].sort((a, b) => (a.display_name ?? '').localeCompare(b.display_name ?? ''))
}
