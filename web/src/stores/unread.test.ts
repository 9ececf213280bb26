import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { useBoardNotificationsStore } from './boardNotifications'
import type { InboxItem } from './feedRecords'
import { useInboxStore } from './inbox'
import { channel, direct, fakeService, settle, signedInWithTeams } from './testing/teamStoreFixture'
import { hydrateFrom, parseReadSeqs, tabBadgesOf } from './unreadCounts'
import { useUnreadStore } from './unread'
import { useWorkspacesStore } from './workspaces'

describe('stored read positions', () => {
  it.each([
    { text: '{"a":3,"b":4.5}', expected: { a: 3, b: 4.5 } },
    { text: '{"a":"3","b":null,"c":1e999,"d":2}', expected: { d: 2 } },
    { text: '[1,2]', expected: {} },
    { text: '{"a":', expected: {} },
    { text: null, expected: {} },
  ])('$text reads as $expected', ({ text, expected }) => {
    expect(parseReadSeqs(text)).toEqual(expected)
  })
})

describe('badges', () => {
  it('adds rooms, directs and the inbox apart', () => {
    const counts = { r1: 3, r2: 2, d1: 4 }
    expect(tabBadgesOf(counts, new Set(['d1']), 1, 2)).toEqual({ '/home': 5, '/dm': 4, '/inbox': 3 })
  })

  it('the store reads the board-notification count into the inbox badge', async () => {
    await signedInWithTeams()
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('r1', { last_message_seq: 3, unread_mentions: 1 }), direct('d1', 'p', { last_message_seq: 4 })])
    useBoardNotificationsStore().unreadCount = 2
    expect(unread.tabBadges).toEqual({ '/home': 3, '/dm': 4, '/inbox': 3 })
  })
})

describe('hydrating from a channel list', () => {
  const empty = { latestSeq: {}, lastReadSeq: {}, syncedSeq: {} }

  it('rebuilds the mention map: a channel whose mentions went to zero is cleared', () => {
    const held = hydrateFrom([channel('a', { unread_mentions: 2 }), channel('b', { unread_mentions: 1 })], empty)
    const next = hydrateFrom([channel('a', { unread_mentions: 0 }), channel('b', { unread_mentions: 1 })], held)
    expect(next.mentionCounts).toEqual({ b: 1 })
  })

  it.each([
    ['read here up to the newest message, the service not told yet: the mentions are stale', 12, 1, {}],
    ['read here but a newer message came: the service’s count stands', 11, 1, { a: 1 }],
    ['the service knows the read already: its count stands', 12, 12, { a: 1 }],
    ['never read here: the service’s count stands', undefined, 1, { a: 1 }],
  ])('a list answered with mentions %s', (_name, localRead, serviceRead, mentions) => {
    const lastReadSeq: Record<string, number> = localRead === undefined ? {} : { a: localRead }
    const held = { ...empty, lastReadSeq }
    const next = hydrateFrom([channel('a', { last_message_seq: 12, last_read_seq: serviceRead, unread_mentions: 1 })], held)
    expect(next.mentionCounts).toEqual(mentions)
  })

  it('skips channels the user left and drops the latest seq of channels no longer listed', () => {
    const held = { ...empty, latestSeq: { gone: 9, a: 2 } }
    const next = hydrateFrom([channel('a', { last_message_seq: 1 }), channel('out', { is_member: false, last_message_seq: 5 })], held)
    expect(next.latestSeq).toEqual({ a: 2 })
  })
})

describe('the unread store with the service', () => {
  let service: ReturnType<typeof fakeService>
  const readPath = (c: string, team = 't1') => `/teams/${team}/channels/${c}/read`

  beforeEach(async () => {
    vi.useFakeTimers()
    await signedInWithTeams()
    service = fakeService()
    for (const c of ['a', 'b', 'c']) service.answer(readPath(c), { last_read_seq: 0 }, 200, 'PUT')
  })

  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllGlobals()
  })

  it.each([
    { name: 'ahead of the service sends it 1.5 s later', local: 12, service: 10, read: 12, puts: [{ seq: 12 }] },
    { name: 'behind the service takes the service position', local: 8, service: 10, read: 10, puts: [] },
  ])('a local position $name', async ({ local, service: remote, read, puts }) => {
    await setPref('halvoren_last_read_seq:t1', JSON.stringify({ a: local }))
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 20, last_read_seq: remote })])
    expect(unread.lastReadSeq.a).toBe(read)
    await vi.advanceTimersByTimeAsync(1499)
    expect(service.bodies(readPath('a'), 'PUT')).toEqual([])
    await vi.advanceTimersByTimeAsync(1)
    expect(service.bodies(readPath('a'), 'PUT')).toEqual(puts)
    expect(unread.countFor('a')).toBe(20 - read)
  })

  it('three channels read within a second go out together 1.5 s after the last; the positions are stored 0.5 s after the last change', async () => {
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate(['a', 'b', 'c'].map((c) => channel(c, { last_message_seq: 5, last_read_seq: 0 })))
    for (const c of ['a', 'b', 'c']) {
      unread.markChannelRead(c)
      await vi.advanceTimersByTimeAsync(400)
    }
    // 0.5 s after the last mark
    await vi.advanceTimersByTimeAsync(99)
    expect(await getPref('halvoren_last_read_seq:t1')).toBeNull()
    await vi.advanceTimersByTimeAsync(1)
    expect(JSON.parse((await getPref('halvoren_last_read_seq:t1'))!)).toEqual({ a: 5, b: 5, c: 5 })
    expect(service.calls.filter((c) => c.method === 'PUT')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1000)
    expect(service.calls.filter((c) => c.method === 'PUT').map((c) => [c.path, JSON.parse(c.body as string)])).toEqual([
      [readPath('a'), { seq: 5 }],
      [readPath('b'), { seq: 5 }],
      [readPath('c'), { seq: 5 }],
    ])
    expect(unread.counts).toEqual({})
  })

  it('marking read and switching team within half a second stores and sends the position under the old team', async () => {
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 7, last_read_seq: 2 })])
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(100)
    await useWorkspacesStore().switchTo('t2')
    await settle()
    expect(JSON.parse((await getPref('halvoren_last_read_seq:t1'))!)).toEqual({ a: 7 })
    expect(service.bodies(readPath('a'), 'PUT')).toEqual([{ seq: 7 }])
    expect(await getPref('halvoren_last_read_seq:t2')).toBeNull()
    expect([unread.latestSeq, unread.lastReadSeq]).toEqual([{}, {}])
    await vi.advanceTimersByTimeAsync(3000)
    expect(service.calls.filter((c) => c.method === 'PUT')).toHaveLength(1)
  })

  it('a sync answered after a team switch does not touch the new team', async () => {
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 7, last_read_seq: 2 })])
    unread.markChannelRead('a')
    service.hold(readPath('a'), 'PUT')
    await vi.advanceTimersByTimeAsync(1500)
    unread.reset()
    await unread.load('t2')
    service.answer(readPath('a'), { last_read_seq: 7 }, 200, 'PUT')
    service.release(readPath('a'), 'PUT')
    await settle()
    expect(unread.syncedSeq).toEqual({})
  })

  it('counts from frames and from a reload agree', async () => {
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 3, last_read_seq: 3 }), direct('d', 'p', { last_message_seq: 1, last_read_seq: 1 })])
    for (const seq of [4, 5, 6]) unread.noteMessage('a', seq)
    unread.noteMessage('a', 5)
    unread.noteMessage('d', 2)
    unread.noteMention('a')
    const fromFrames = { counts: { ...unread.counts }, mentions: { ...unread.mentionCounts }, badges: unread.tabBadges }
    unread.hydrate([
      channel('a', { last_message_seq: 6, last_read_seq: 3, unread_mentions: 1 }),
      direct('d', 'p', { last_message_seq: 2, last_read_seq: 1 }),
    ])
    expect({ counts: unread.counts, mentions: unread.mentionCounts, badges: unread.tabBadges }).toEqual(fromFrames)
    expect(fromFrames.counts).toEqual({ a: 3, d: 1 })
  })

  const reaction = (over: Partial<InboxItem>): InboxItem => ({
    cursor_id: 'r1', kind: 'reaction', event_at: '2026-01-02T09:00:00Z', is_unread: true, channel_id: 'a', channel_name: 'a',
    actor_id: 'u2', actor_name: 'Dara', message_id: 'm1', emoji: '👍', ...over,
  })

  // The channel is read up to its end on both sides: only an unread reaction in it sends a mark again.
  it.each([
    { name: 'an unread reaction in it sends the mark again, once', items: [reaction({})], puts: [{ seq: 5 }], unreadAfter: [false] },
    { name: 'a reaction already read does not', items: [reaction({ is_unread: false })], puts: [], unreadAfter: [false] },
    { name: 'an unread reaction in another channel does not', items: [reaction({ channel_id: 'b' })], puts: [], unreadAfter: [true] },
    { name: 'an unread mention does not', items: [reaction({ kind: 'mention' })], puts: [], unreadAfter: [true] },
  ])('marking a channel already read: $name', async ({ items, puts, unreadAfter }) => {
    service.answer(readPath('a'), { last_read_seq: 5 }, 200, 'PUT')
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 5, last_read_seq: 5 })])
    useInboxStore().items = items
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(1500)
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(1500)
    expect(service.bodies(readPath('a'), 'PUT')).toEqual(puts)
    expect(useInboxStore().items.map((i) => i.is_unread)).toEqual(unreadAfter)
    expect(unread.countFor('a')).toBe(0)
  })

  it('a resent mark goes out once, then nothing more until the next', async () => {
    service.answer(readPath('a'), { last_read_seq: 5 }, 200, 'PUT')
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 5, last_read_seq: 5 })])
    unread.resendReadMark('a')
    await vi.advanceTimersByTimeAsync(1500)
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(1500)
    expect(service.bodies(readPath('a'), 'PUT')).toEqual([{ seq: 5 }])
  })

  it('a failed sync leaves the position local and sends it at the next change', async () => {
    service.answer(readPath('a'), { error: 'down' }, 500, 'PUT')
    const unread = useUnreadStore()
    await unread.load('t1')
    unread.hydrate([channel('a', { last_message_seq: 4, last_read_seq: 0 })])
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(1500)
    service.answer(readPath('a'), { last_read_seq: 6 }, 200, 'PUT')
    unread.noteMessage('a', 6)
    unread.markChannelRead('a')
    await vi.advanceTimersByTimeAsync(1500)
    expect(service.bodies(readPath('a'), 'PUT')).toEqual([{ seq: 4 }, { seq: 6 }])
    expect(unread.syncedSeq.a).toBe(6)
  })
})
