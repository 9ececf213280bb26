import { describe, expect, it } from 'vitest'
import type { ChatMessage } from './messageModel'
import { mergeLive, mergePageInto, removeRangeExcept, updateInPlace } from './messageOrder'

const sent = (id: string, seq: number, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  seq,
  sender_id: 'u1',
  content: id,
  created_at: '2026-01-01T00:00:10Z',
  status: 'sent',
  ...extra,
})
const pending = (id: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  sender_id: 'me',
  content: 'hello',
  created_at: '2026-01-01T00:00:10Z',
  status: 'pending',
  ...extra,
})
const ids = (list: ChatMessage[]) => list.map((m) => m.id)

describe('merging a live or echoed message', () => {
  const echo = (extra: Partial<ChatMessage>) => sent('srv-1', 5, { sender_id: 'me', content: 'hello', ...extra })
  it.each([
    ['its temp_id names the pending message', [pending('local-a')], echo({ temp_id: 'local-a' }), 'replaced', ['srv-1']],
    ['its temp_id names another pending message: no content match', [pending('local-a')], echo({ temp_id: 'local-b' }), 'appended', ['srv-1', 'local-a']],
    ['no temp_id: same sender and content', [pending('local-a')], echo({}), 'replaced', ['srv-1']],
    ['no temp_id: same voice', [pending('local-a', { content: '', voice_url: 'v.m4a' })], echo({ content: '', voice_url: 'v.m4a' }), 'replaced', ['srv-1']],
    ['no temp_id: same file', [pending('local-a', { content: '', file_url: 'f.png' })], echo({ content: '', file_url: 'f.png' }), 'replaced', ['srv-1']],
    ['no temp_id, both empty: nothing to match by', [pending('local-a', { content: '' })], echo({ content: '' }), 'appended', ['srv-1', 'local-a']],
    ['no temp_id but older than the pending message', [pending('local-a', { created_at: '2026-01-01T00:01:00Z' })], echo({}), 'appended', ['srv-1', 'local-a']],
    ['a system message never confirms', [pending('local-a')], echo({ kind: 'member_added' }), 'appended', ['srv-1', 'local-a']],
    ['another sender never confirms', [pending('local-a')], echo({ sender_id: 'u2' }), 'appended', ['srv-1', 'local-a']],
    ['a failed copy is not confirmed by content', [pending('local-a', { status: 'failed' })], echo({}), 'appended', ['srv-1', 'local-a']],
    ['a copy already present', [sent('srv-1', 5)], sent('srv-1', 5, { content: 'changed' }), 'duplicate', ['srv-1']],
    ['the echo after a page that already brought its message', [sent('srv-1', 5, { sender_id: 'me', content: 'hello' }), pending('local-a')], echo({ temp_id: 'local-a' }), 'replaced', ['srv-1']],
    ['the echo without temp_id after a page that already brought it', [sent('srv-1', 5, { sender_id: 'me', content: 'hello' }), pending('local-a')], echo({}), 'replaced', ['srv-1']],
  ] as const)('%s', (_name, start, incoming, result, after) => {
    const list = start.map((m) => ({ ...m }))
    expect(mergeLive(list, incoming)).toBe(result)
    expect(ids(list)).toEqual(after)
    expect(list.find((m) => m.id === 'srv-1')?.status).toBe('sent')
  })

  it('keeps equal seqs in arrival order and pending messages after every seq', () => {
    const list: ChatMessage[] = [pending('local-1'), pending('local-2')]
    for (const m of [sent('b', 2), sent('a1', 1), sent('c', 3), sent('a2', 1)]) mergeLive(list, m)
    expect(ids(list)).toEqual(['a1', 'a2', 'b', 'c', 'local-1', 'local-2'])
  })

  it('the duplicate check finds the copy among messages sharing its seq', () => {
    const list = [sent('x', 4), sent('y', 4), sent('z', 4)]
    expect(mergeLive(list, sent('y', 4))).toBe('duplicate')
    expect(mergeLive(list, sent('w', 4))).toBe('appended')
    expect(ids(list)).toEqual(['x', 'y', 'z', 'w'])
  })
})

describe('updating a held message from a page', () => {
  it('copies every field but keeps the local status, temp_id and play marks once true', () => {
    const held = sent('a', 1, { status: 'sent', temp_id: 'local-a', played: true, played_by_others: false, content: 'old' })
    updateInPlace(held, { id: 'a', seq: 1, content: 'new', played: false, played_by_others: true, reply_count: 3 })
    expect(held).toMatchObject({ content: 'new', status: 'sent', temp_id: 'local-a', played: true, played_by_others: true, reply_count: 3 })
  })
})

describe('merging a page', () => {
  it.each([
    ['an ascending page below everything goes in front', [5, 6], [1, 2, 3], [1, 2, 3, 5, 6]],
    ['an overlapping page is merged message by message', [3, 5, 7], [4, 5, 6], [3, 4, 5, 6, 7]],
    ['a page that is not ascending is merged message by message', [5], [3, 1, 2], [1, 2, 3, 5]],
    ['into an empty list', [], [7, 8], [7, 8]],
  ])('%s', (_name, held, page, after) => {
    const list = held.map((s) => sent(`m${s}`, s))
    const kept = mergePageInto(
      list,
      page.map((s) => sent(`m${s}`, s, { content: 'fresh' })),
    )
    expect(list.map((m) => m.seq)).toEqual(after)
    expect(kept.map((m) => m.seq)).toEqual(page)
    expect(kept.every((k) => list.includes(k))).toBe(true)
    expect(list.filter((m) => page.includes(m.seq!)).every((m) => m.content === 'fresh')).toBe(true)
  })
})

describe('removing a range', () => {
  it('removes what the page lacks within the range only, pending messages untouched', () => {
    const list = [...[1, 2, 3, 4, 5, 6].map((s) => sent(`m${s}`, s)), pending('local-1')]
    const removed = removeRangeExcept(list, 2, 5, new Set(['m3']))
    expect(ids(removed)).toEqual(['m2', 'm4', 'm5'])
    expect(ids(list)).toEqual(['m1', 'm3', 'm6', 'local-1'])
  })
})
