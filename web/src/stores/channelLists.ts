// The derived channel lists, as pure functions of the held channels.
import type { Channel } from './channelRecords'
import { compareByLastMessage, compareByName, comparePinned, compareRooms } from './compareRooms'

const isOpenRoom = (c: Channel) => c.is_member !== false && !c.is_archived

export function roomsOf(channels: readonly Channel[]): Channel[] {
  return channels.filter((c) => c.kind !== 'direct')
}

export function defaultChannelIdOf(rooms: readonly Channel[]): string {
  return (rooms.find((c) => c.is_default) ?? rooms[0])?.id ?? ''
}

export function switchableOf(rooms: readonly Channel[]): Channel[] {
  return rooms.filter(isOpenRoom).sort(compareRooms)
}

export function pinnedOf(rooms: readonly Channel[]): Channel[] {
  return rooms.filter((c) => isOpenRoom(c) && !!c.pinned_at).sort(comparePinned)
}

export function archivedOf(rooms: readonly Channel[]): Channel[] {
  return rooms.filter((c) => c.is_archived).sort(compareByName)
}

export function directsOf(channels: readonly Channel[]): Channel[] {
  const shown = channels.filter((c) => c.kind === 'direct' && !c.hidden_at)
  const pinned = shown.filter((c) => !!c.pinned_at).sort(comparePinned)
  const rest = shown.filter((c) => !c.pinned_at).sort(compareByLastMessage)
  return [...pinned, ...rest]
}

export function hiddenDirectsOf(channels: readonly Channel[]): Channel[] {
  return channels.filter((c) => c.kind === 'direct' && !!c.hidden_at).sort(compareByLastMessage)
}

/** One below the smallest position among pinned channels, and never above -1: the new pin goes first. */
export function nextPinPosition(channels: readonly Channel[]): number {
  let lowest = 0
  for (const c of channels) if (c.pinned_at && typeof c.pin_position === 'number') lowest = Math.min(lowest, c.pin_position)
  return Math.min(lowest - 1, -1)
}
