// The orders of the channel lists. Names compare in the locale's order; times compare as texts.
import type { Channel } from './channelRecords'

const collator = new Intl.Collator(undefined)

/** The default channel first, then announcement channels, then by name. */
export function compareRooms(a: Channel, b: Channel): number {
  if (a.is_default !== b.is_default) return a.is_default ? -1 : 1
  const aAnnounces = a.kind === 'announcement'
  if (aAnnounces !== (b.kind === 'announcement')) return aAnnounces ? -1 : 1
  return collator.compare(a.name ?? '', b.name ?? '')
}

const hasPosition = (c: Channel) => typeof c.pin_position === 'number'

/** By pin position; a channel with a position before one without; otherwise the later pin first. */
export function comparePinned(a: Channel, b: Channel): number {
  if (hasPosition(a) && hasPosition(b)) return (a.pin_position as number) - (b.pin_position as number)
  if (hasPosition(a) !== hasPosition(b)) return hasPosition(a) ? -1 : 1
  return compareTextsDescending(a.pinned_at ?? '', b.pinned_at ?? '')
}

/** Newest last message first; a channel without one counts as the oldest. */
export function compareByLastMessage(a: Channel, b: Channel): number {
  return compareTextsDescending(a.last_message?.created_at ?? '', b.last_message?.created_at ?? '')
}

export function compareByName(a: Channel, b: Channel): number {
  return collator.compare(a.name ?? '', b.name ?? '')
}

function compareTextsDescending(a: string, b: string): number {
  return a === b ? 0 : a < b ? 1 : -1
}
