import { describe, expect, it } from 'vitest'
import { computed, isReactive, reactive } from 'vue'
import { changeList } from '@/stores/chat/listChanges'
import type { Message } from './messageModel'
import { dayKey } from '@/utils/text/dateLabels'
import { buildRows, continuesGroup, firstUnreadId, messageTime, START_ROW, UNREAD_ROW } from './messageRows'

const at = (iso: string) => new Date(iso).toISOString()
const msg = (id: string, fields: Partial<Message> = {}): Message => ({
  id,
  sender_id: 'u1',
  created_at: at('2026-03-02T10:00:00'),
  status: 'sent',
  ...fields,
})

const ids = (rows: { id: string }[]) => rows.map((r) => r.id.replace(/^__date__.*/, 'date').replace(/^__gap__.*/, 'gap'))

describe('messageTime', () => {
  // Local times, walked in the orders a list meets them: a day remembered from one message must not
  // answer for a message a moment past its midnight, in either direction.
  const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0, ms = 0) => new Date(y, mo - 1, d, h, mi, s, ms).toISOString()
  it.each([
    { name: 'same day, then the last moment before midnight', walk: [local(2026, 3, 1, 9), local(2026, 3, 1, 23, 59, 59, 999)] },
    { name: 'across midnight forwards', walk: [local(2026, 3, 1, 23, 59), local(2026, 3, 2, 0, 0), local(2026, 3, 2, 0, 1)] },
    { name: 'across midnight backwards', walk: [local(2026, 3, 2, 0, 0), local(2026, 3, 1, 23, 59, 59, 999), local(2026, 3, 2, 12)] },
    { name: 'months and years apart', walk: [local(2025, 12, 31, 23), local(2026, 1, 1, 1), local(2024, 2, 29, 12), local(2026, 1, 1, 0)] },
    { name: 'around the spring and autumn clock changes', walk: [local(2026, 3, 29, 0, 30), local(2026, 3, 29, 4), local(2026, 10, 25, 1), local(2026, 10, 25, 23, 30), local(2026, 10, 26, 0, 10)] },
  ])('$name: each day is the message\'s own local day', ({ walk }) => {
    for (const iso of walk) expect(messageTime(msg(iso, { created_at: iso })).day).toBe(dayKey(iso))
  })

  it('a message without a time has no day, and does not disturb the next', () => {
    expect(messageTime(msg('none', { created_at: undefined })).day).toBe('')
    expect(messageTime(msg('bad', { created_at: 'not a time' })).day).toBe('')
    const iso = local(2026, 3, 3, 8)
    expect(messageTime(msg('next', { created_at: iso })).day).toBe(dayKey(iso))
  })

  it('a message whose time changes gets the new day', () => {
    const m = msg('moved', { created_at: local(2026, 3, 1, 12) })
    expect(messageTime(m).day).toBe(dayKey(local(2026, 3, 1, 12)))
    m.created_at = local(2026, 3, 4, 12)
    expect(messageTime(m).day).toBe(dayKey(local(2026, 3, 4, 12)))
  })
})

describe('buildRows', () => {
  const day1 = msg('a', { seq: 1, created_at: at('2026-03-01T09:00:00') })
  const day2 = msg('b', { seq: 2, created_at: at('2026-03-02T09:00:00') })
  const day2b = msg('c', { seq: 5, created_at: at('2026-03-02T09:01:00') })

  it.each([
    { name: 'more history: no row above the first message', hasMore: true, unread: '', gap: null, want: ['a', 'date', 'b', 'c'] },
    { name: 'start of history: start, date, message', hasMore: false, unread: '', gap: null, want: [START_ROW, 'date', 'a', 'date', 'b', 'c'] },
    { name: 'unread before its message', hasMore: true, unread: 'c', gap: null, want: ['a', 'date', 'b', UNREAD_ROW, 'c'] },
    { name: 'unread on the very first row is not shown', hasMore: true, unread: 'a', gap: null, want: ['a', 'date', 'b', 'c'] },
    { name: 'gap before the first message at or past its end', hasMore: true, unread: '', gap: { afterSeq: 2, beforeSeq: 5 }, want: ['a', 'date', 'b', 'gap', 'c'] },
    { name: 'gap with no row before it is left out', hasMore: true, unread: '', gap: { afterSeq: 0, beforeSeq: 1 }, want: ['a', 'date', 'b', 'c'] },
  ])('$name', ({ hasMore, unread, gap, want }) => {
    expect(ids(buildRows([day1, day2, day2b], hasMore, unread, gap))).toEqual(want)
  })

  it('shows a duplicated message once, keeping the first', () => {
    const first = msg('a', { content: 'first' })
    const rows = buildRows([first, msg('a', { content: 'second' })], true)
    expect(rows).toEqual([first])
  })

  it('gives no rows for no messages, even at the start of history', () => {
    expect(buildRows([], false)).toEqual([])
  })

  it('carries the day key and time of the first message of the day on the date row', () => {
    const rows = buildRows([day1, day2], true) as Array<{ id: string; day?: string; iso?: string }>
    expect(rows[1]).toMatchObject({ day: '2026-03-02', iso: day2.created_at })
  })
})

describe('firstUnreadId', () => {
  const list = [
    msg('own', { seq: 11, sender_id: 'me' }),
    msg('sys', { seq: 12, kind: 'member_added' }),
    msg('x', { seq: 13 }),
    msg('y', { seq: 14 }),
    msg('pending', { status: 'pending' }),
  ]
  it.each([
    { bounds: { afterSeq: 10, selfId: 'me' }, want: 'x' },
    { bounds: { afterSeq: 13, selfId: 'me' }, want: 'y' },
    { bounds: { afterSeq: 10, upToSeq: 12, selfId: 'me' }, want: '' },
    { bounds: { afterSeq: 10, fromSeq: 14, selfId: 'me' }, want: 'y' },
    { bounds: { afterSeq: undefined, selfId: 'me' }, want: '' },
    { bounds: { afterSeq: Number.NaN, selfId: 'me' }, want: '' },
    { bounds: { afterSeq: 10, selfId: 'someone' }, want: 'own' },
  ])('$bounds → "$want"', ({ bounds, want }) => {
    expect(firstUnreadId(list, bounds)).toBe(want)
  })
})

describe('continuesGroup', () => {
  const base = msg('p', { created_at: at('2026-03-02T10:00:00') })
  const later = (ms: number, fields: Partial<Message> = {}) =>
    msg('n', { created_at: new Date(Date.parse(base.created_at!) + ms).toISOString(), ...fields })
  it.each([
    { name: 'same sender, 5 minutes apart', prev: base, row: later(300_000), want: true },
    { name: 'same sender, 5 minutes and 1 ms apart', prev: base, row: later(300_001), want: false },
    { name: 'pending', prev: base, row: later(1000, { status: 'pending' }), want: false },
    { name: 'failed', prev: base, row: later(1000, { status: 'failed' }), want: false },
    { name: 'other sender', prev: base, row: later(1000, { sender_id: 'u2' }), want: false },
    { name: 'system message', prev: base, row: later(1000, { kind: 'member_left' }), want: false },
    { name: 'after a date row', prev: { id: '__date__2026-03-02', day: '2026-03-02', iso: '' }, row: later(1000), want: false },
    { name: 'older than the previous', prev: base, row: later(-1000), want: false },
  ])('$name → $want', ({ prev, row, want }) => {
    expect(continuesGroup(prev, row)).toBe(want)
  })
})

describe('rows over a held (reactive) list', () => {
  const held = () => reactive({ messages: [msg('a', { seq: 1 }), msg('b', { seq: 2 })] as Message[] })

  it('hand out the reactive messages, so a bubble follows an edit in place', () => {
    const state = held()
    const rows = buildRows(state.messages, true)
    expect(rows.every((r) => isReactive(r))).toBe(true)
    expect(rows[1]).toBe(state.messages[1])
  })

  it.each([
    { name: 'a message pushed through the list', change: (l: Message[]) => l.push(msg('c', { seq: 3 })), rebuilt: true, want: ['a', 'b', 'c'] },
    { name: 'a message put in place of another', change: (l: Message[]) => (l[1] = msg('d', { seq: 2 })), rebuilt: true, want: ['a', 'd'] },
    { name: 'a change announced for the whole list', change: (l: Message[]) => changeList(l as never, (p: Message[]) => p.unshift(msg('z', { seq: 0 }))), rebuilt: true, want: ['z', 'a', 'b'] },
    { name: 'a message edited in place', change: (l: Message[]) => (l[0].content = 'edited'), rebuilt: false, want: ['a', 'b'] },
  ])('are built again after $name: $rebuilt', ({ change, rebuilt, want }) => {
    const state = held()
    let builds = 0
    const rows = computed(() => (builds++, buildRows(state.messages, true)))
    expect(ids(rows.value)).toEqual(['a', 'b'])
    change(state.messages)
    expect(ids(rows.value)).toEqual(want)
    expect(builds).toBe(rebuilt ? 2 : 1)
  })

  it('finds the first unread message again when one arrives', () => {
    const state = held()
    const unread = computed(() => firstUnreadId(state.messages, { afterSeq: 2, selfId: 'me' }))
    expect(unread.value).toBe('')
    state.messages.push(msg('c', { seq: 3 }))
    expect(unread.value).toBe('c')
  })
})
