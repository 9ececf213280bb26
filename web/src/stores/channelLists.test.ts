import { describe, expect, it, vi } from 'vitest'
import { archivedOf, defaultChannelIdOf, directsOf, hiddenDirectsOf, nextPinPosition, pinnedOf, switchableOf } from './channelLists'
import { acceptChannels, isCachedChannel, normalizeChannel } from './channelRecords'
import { compareRooms } from './compareRooms'
import { channel, direct } from './testing/teamStoreFixture'

const ids = (list: Array<{ id: string }>) => list.map((c) => c.id)
const at = (created_at: string) => ({ id: 'm', seq: 1, created_at, sender_id: 'x', sender_name: 'X' }) as never

describe('room order', () => {
  it('puts the default channel first, then announcements, then names in the locale order', () => {
    const rooms = [
      channel('zeta'),
      channel('Alpha'),
      channel('news', { kind: 'announcement', name: 'news' }),
      channel('beta'),
      channel('main', { is_default: true, name: 'main' }),
      channel('ads', { kind: 'announcement', name: 'ads' }),
    ]
    expect(ids([...rooms].sort(compareRooms))).toEqual(['main', 'ads', 'news', 'Alpha', 'beta', 'zeta'])
  })

  it.each([
    { name: 'the default room', rooms: [channel('a'), channel('b', { is_default: true })], expected: 'b' },
    { name: 'the first room without a default', rooms: [channel('a'), channel('b')], expected: 'a' },
    { name: 'nothing without rooms', rooms: [], expected: '' },
  ])('the default channel is $name', ({ rooms, expected }) => {
    expect(defaultChannelIdOf(rooms)).toBe(expected)
  })

  it('leaves archived rooms and rooms the user is not in out of the switchable list', () => {
    const rooms = [channel('gone', { is_archived: true }), channel('out', { is_member: false }), channel('in')]
    expect(ids(switchableOf(rooms))).toEqual(['in'])
    expect(ids(archivedOf(rooms))).toEqual(['gone'])
  })
})

describe('pins', () => {
  it('orders by position, positions before none, then the later pin first', () => {
    const rooms = [
      channel('late', { pinned_at: '2026-03-02T00:00:00Z' }),
      channel('three', { pinned_at: '2026-01-01T00:00:00Z', pin_position: 3 }),
      channel('early', { pinned_at: '2026-03-01T00:00:00Z' }),
      channel('minus', { pinned_at: '2026-01-01T00:00:00Z', pin_position: -1 }),
      channel('unpinned'),
    ]
    expect(ids(pinnedOf(rooms))).toEqual(['minus', 'three', 'late', 'early'])
  })

  it.each([
    { positions: [-1, 3], expected: -2 },
    { positions: [0, 5], expected: -1 },
    { positions: [4], expected: -1 },
    { positions: [], expected: -1 },
  ])('a new pin among positions $positions goes to $expected', ({ positions, expected }) => {
    const held = positions.map((p, i) => channel(`c${i}`, { pinned_at: '2026-01-01T00:00:00Z', pin_position: p }))
    expect(nextPinPosition([...held, channel('loose', { pin_position: -9 })])).toBe(expected)
  })
})

describe('direct conversations', () => {
  const list = [
    direct('old', 'a', { last_message: at('2026-01-01T00:00:00Z') }),
    direct('silent', 'b'),
    direct('new', 'c', { last_message: at('2026-02-01T00:00:00Z') }),
    direct('pinned', 'd', { pinned_at: '2026-01-05T00:00:00Z', pin_position: 0 }),
    direct('hidden-old', 'e', { hidden_at: '2026-01-09T00:00:00Z', last_message: at('2026-01-02T00:00:00Z') }),
    direct('hidden-new', 'f', { hidden_at: '2026-01-09T00:00:00Z', last_message: at('2026-01-03T00:00:00Z') }),
    channel('room'),
  ]

  it('shows pinned ones first, then the newest last message, one without a message last', () => {
    expect(ids(directsOf(list))).toEqual(['pinned', 'new', 'old', 'silent'])
  })

  it('lists hidden ones apart, newest first', () => {
    expect(ids(hiddenDirectsOf(list))).toEqual(['hidden-new', 'hidden-old'])
  })
})

describe('channel records', () => {
  it('answers the record itself when nothing needs filling', () => {
    const c = channel('a')
    expect(normalizeChannel(c)).toBe(c)
  })

  it.each([
    { field: 'kind', value: '', expected: 'standard' },
    { field: 'notify_level', value: 'loud', expected: 'all' },
    { field: 'unread_mentions', value: '3', expected: 0 },
    { field: 'pinned_at', value: 5, expected: null },
    { field: 'pin_position', value: '1', expected: null },
    { field: 'hidden_at', value: true, expected: null },
  ])('fills $field $value as $expected', ({ field, value, expected }) => {
    expect(normalizeChannel({ ...channel('a'), [field]: value })[field]).toBe(expected)
  })

  it.each([
    { name: 'without a seq', last: { created_at: 'x' } },
    { name: 'without a time', last: { seq: 3 } },
    { name: 'of the wrong shape', last: 'hello' },
  ])('drops a last message $name', ({ last }) => {
    expect('last_message' in normalizeChannel({ ...channel('a'), last_message: last as never })).toBe(false)
  })

  it.each([
    { name: 'a full record', change: {}, ok: true },
    { name: 'an empty id', change: { id: '' }, ok: false },
    { name: 'a numeric team', change: { team_id: 4 }, ok: false },
    { name: 'a text flag', change: { is_member: 'yes' }, ok: false },
    { name: 'a missing member count', change: { member_count: undefined }, ok: false },
    { name: 'an unknown role', change: { role: 'owner' }, ok: false },
  ])('the cache takes $name: $ok', ({ change, ok }) => {
    expect(isCachedChannel({ ...channel('a'), ...change })).toBe(ok)
  })

  it('takes from an answer only channels of the team asked for, with a known kind and an id', () => {
    const answer = {
      channels: [channel('ok'), channel('other', { team_id: 't2' }), { ...channel('odd'), kind: 'voice' }, { name: 'no id' }, 7],
    }
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(ids(acceptChannels(answer, 't1', '/channels'))).toEqual(['ok'])
    expect(warn).toHaveBeenCalledTimes(4)
    expect(() => acceptChannels({ channels: 'none' }, 't1', '/channels')).toThrow()
  })
})
