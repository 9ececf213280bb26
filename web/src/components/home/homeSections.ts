// Which channels the home list shows in which section, and the switcher's name filter.
import type { Channel } from '@/stores/channelRecords'

export interface HomeSections {
  pinned: Channel[]
  unread: Channel[]
  others: Channel[]
  archived: Channel[]
}

/** Pinned stays pinned whatever its count; the rest split by their unread count. */
export function homeSections(
  switchable: readonly Channel[],
  pinned: readonly Channel[],
  archived: readonly Channel[],
  unreadOf: (id: string) => number,
): HomeSections {
  const unpinned = switchable.filter((c) => !c.pinned_at)
  return {
    pinned: [...pinned],
    unread: unpinned.filter((c) => unreadOf(c.id) > 0),
    others: unpinned.filter((c) => unreadOf(c.id) <= 0),
    archived: [...archived],
  }
}

/** A switcher candidate with its name folded once per list, not on every keystroke. */
export interface SwitcherCandidate {
  channel: Channel
  folded: string
  archived: boolean
  /** Listed without a query: the open channels, not the archived ones. */
  listed: boolean
}

export function switcherCandidates(switchable: readonly Channel[], archived: readonly Channel[]): SwitcherCandidate[] {
  const candidate = (channel: Channel, listed: boolean) => ({ channel, folded: channel.name.toLowerCase(), archived: channel.is_archived, listed })
  return [...switchable.map((c) => candidate(c, true)), ...archived.map((c) => candidate(c, false))]
}

/**
 * Candidates in the given order; a match at the start ranks first, an archived one after the open
 * ones. One pass into four ranks keeps each rank in order without sorting the matches.
 */
export function matchDestinations(candidates: readonly SwitcherCandidate[], query: string): Channel[] {
  const q = query.trim().toLowerCase()
  if (!q) return candidates.filter((c) => c.listed).map((c) => c.channel)
  const ranks: Channel[][] = [[], [], [], []]
  for (const c of candidates) {
    const at = c.folded.indexOf(q)
    if (at >= 0) ranks[(at === 0 ? 0 : 1) + (c.archived ? 2 : 0)]!.push(c.channel)
  }
  return ranks.flat()
}

/** The pinned order after moving one channel by a step, or null when it would leave the list. */
export function movedOrder(ids: readonly string[], id: string, step: number): string[] | null {
  const from = ids.indexOf(id)
  const to = from + step
  if (from < 0 || to < 0 || to >= ids.length) return null
  const next = [...ids]
  next.splice(to, 0, ...next.splice(from, 1))
  return next
}

/** Which moves the actions sheet offers for a pinned row. */
export function pinnedMoves(isPinned: boolean, index: number, count: number): { up: boolean; down: boolean } {
  const usable = isPinned && index >= 0 && count >= 2
  return { up: usable && index > 0, down: usable && index < count - 1 }
}

export const ROW_HEIGHT = 60
export const HEADING_HEIGHT = 36

export type HomeEntry =
  | { key: string; height: number; kind: 'heading'; title: string; section: string }
  | { key: string; height: number; kind: 'row'; channel: Channel; counted: boolean; section: string }

/** The unpinned sections as one list of headings and rows; a heading only above rows. */
export function homeEntries(sections: Array<{ section: string; title: string; channels: readonly Channel[]; counted: boolean }>): HomeEntry[] {
  const out: HomeEntry[] = []
  for (const { section, title, channels, counted } of sections) {
    if (channels.length === 0) continue
    out.push({ key: `heading:${section}`, height: HEADING_HEIGHT, kind: 'heading', title, section })
    for (const channel of channels) out.push({ key: channel.id, height: ROW_HEIGHT, kind: 'row', channel, counted, section })
  }
  return out
}
