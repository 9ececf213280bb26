import { describe, expect, it } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api/apiErrors'
import type { Channel } from '@/stores/channelRecords'
import { channelNameRule, clampName, createChannelSchema, editChannelSchema, formErrorText, requestErrorText } from './channelNameRule'
import { HEADING_HEIGHT, homeEntries, homeSections, matchDestinations, movedOrder, pinnedMoves, ROW_HEIGHT, switcherCandidates } from './homeSections'
import { lastMessagePreview, previewTickState } from './lastMessagePreview'

const t = (key: string, named?: Record<string, unknown>) => (named ? `${key}${JSON.stringify(named)}` : key)

function channel(name: string, extra: Partial<Channel> = {}): Channel {
  return { id: name, name, kind: 'standard', is_default: false, is_archived: false, is_member: true, pinned_at: null, pin_position: null, ...extra } as Channel
}

const destinationFilter = (switchable: Channel[], archived: Channel[], query: string) => matchDestinations(switcherCandidates(switchable, archived), query)

describe('channelNameRule', () => {
  it.each([
    ['', 'channels.nameRequired'],
    ['   ', 'channels.nameRequired'],
    ['  a  ', 'channels.nameTooShort'],
    ['🚚', 'channels.nameTooShort'],
    ['🚚🚚', null],
    ['ab', null],
    ['x'.repeat(60), null],
    ['x'.repeat(61), 'channels.nameTooLong'],
    ['🚚'.repeat(60), null],
    ['🚚'.repeat(61), 'channels.nameTooLong'],
  ])('%j → %s', (name, key) => {
    expect(channelNameRule(name)).toBe(key)
  })

  it('the field cuts at 60 code points, not UTF-16 units', () => {
    expect([...clampName('🚚'.repeat(70))].length).toBe(60)
    expect(clampName('🚚'.repeat(45))).toBe('🚚'.repeat(45))
  })

  it('the create form trims and leaves an empty description out; the edit form sends null', () => {
    expect(createChannelSchema.parse({ name: ' Ops ', description: '  ' })).toEqual({ name: 'Ops', description: undefined })
    expect(createChannelSchema.parse({ name: 'Ops', description: ' ramp ' })).toEqual({ name: 'Ops', description: 'ramp' })
    expect(editChannelSchema.parse({ name: 'Ops', description: '' })).toEqual({ name: 'Ops', description: null })
    const failed = createChannelSchema.safeParse({ name: 'x'.repeat(61) })
    expect(failed.success).toBe(false)
    if (!failed.success) expect(formErrorText(failed.error, t)).toBe('channels.nameTooLong{"min":2,"max":60}')
  })
})

describe('requestErrorText', () => {
  const body = (o: unknown) => httpFailure(409, JSON.stringify(o))
  it.each([
    ['transport failure', new NetworkError(), 'errors.offline'],
    ['code wins over text', body({ error: 'Name clash', code: 'channel_name_taken' }), 'channels.nameTaken{"min":2,"max":60}'],
    ['text in mixed case with blanks', body({ error: '  Channel Name ALREADY in use ' }), 'channels.nameTaken{"min":2,"max":60}'],
    ['the service text with "is"', body({ error: 'channel name is already in use' }), 'channels.nameTaken{"min":2,"max":60}'],
    ['too long by text', body({ error: 'channel name is too long' }), 'channels.nameTooLong{"min":2,"max":60}'],
    ['other text as it came', body({ error: 'Only admins can do that', code: 'not_admin' }), 'Only admins can do that'],
    ['plain body', httpFailure(500, 'boom'), 'boom'],
    ['empty body', httpFailure(500, ''), 'channels.createFailed'],
  ])('%s', (_name, error, text) => {
    expect(requestErrorText(error, 'channels.createFailed', t)).toBe(text)
  })
})

describe('lastMessagePreview', () => {
  const last = { id: 'm', kind: 'user', sender_id: 'u2', sender_name: 'Dara', content: 'hello', created_at: '2026-01-01T00:00:00Z' }
  it.each([
    ['none', null, 'home.noMessages'],
    ['other sender', last, 'home.previewLine{"sender":"Dara","preview":"hello"}'],
    ['own message', { ...last, sender_id: 'me' }, 'home.previewLine{"sender":"home.you","preview":"hello"}'],
    ['no sender', { ...last, sender_name: '' }, 'hello'],
  ])('%s', (_name, message, text) => {
    expect(lastMessagePreview(message, 'me', t, 'en')).toBe(text)
  })

  it('a system message reads its own text, not a sender line', () => {
    const text = lastMessagePreview({ ...last, kind: 'member_joined', event_user_name: 'Dara' }, 'me', t, 'en')
    expect(text).not.toMatch(/home\.previewLine/)
    expect(text).not.toBe('hello')
  })

  it.each([
    ['own, read', { ...last, sender_id: 'me', is_read: true }, 'me', 'read'],
    ['own, unread', { ...last, sender_id: 'me', is_read: false }, 'me', 'sent'],
    ['other sender', last, 'me', null],
    ['own system message', { ...last, sender_id: 'me', kind: 'call' }, 'me', null],
    ['self unknown', { ...last, sender_id: '' }, '', null],
  ])('tick: %s', (_name, message, self, state) => {
    expect(previewTickState(message, self)).toBe(state)
  })
})

describe('home sections', () => {
  const general = channel('general', { is_default: true })
  const ops = channel('ops', { pinned_at: '2026-01-01', pin_position: 0 })
  const sales = channel('sales')
  const quiet = channel('quiet')
  const old = channel('old', { is_archived: true, is_member: false })
  const counts: Record<string, number> = { ops: 3, sales: 2 }
  const sections = homeSections([general, ops, quiet, sales], [ops], [old], (id) => counts[id] ?? 0)

  it('a pinned channel with unread stays pinned; unread and read channels split; archived apart', () => {
    expect(sections.pinned.map((c) => c.id)).toEqual(['ops'])
    expect(sections.unread.map((c) => c.id)).toEqual(['sales'])
    expect(sections.others.map((c) => c.id)).toEqual(['general', 'quiet'])
    expect(sections.archived.map((c) => c.id)).toEqual(['old'])
  })

  it('the flat list puts a heading only above a section with rows, and counts only where asked', () => {
    const entries = homeEntries([
      { section: 'unread', title: 'Unread', channels: sections.unread, counted: true },
      { section: 'channels', title: 'Channels', channels: [], counted: false },
      { section: 'archived', title: 'Archived', channels: sections.archived, counted: false },
    ])
    expect(entries.map((e) => [e.kind, e.key, e.height, e.kind === 'row' ? e.counted : null])).toEqual([
      ['heading', 'heading:unread', HEADING_HEIGHT, null],
      ['row', 'sales', ROW_HEIGHT, true],
      ['heading', 'heading:archived', HEADING_HEIGHT, null],
      ['row', 'old', ROW_HEIGHT, false],
    ])
  })

  it('the switcher ranks a prefix first and an archived match last', () => {
    const list = destinationFilter([channel('Hardware'), channel('Warehouse')], [channel('Warehouse old', { is_archived: true })], ' WARE ')
    expect(list.map((c) => c.name)).toEqual(['Warehouse', 'Hardware', 'Warehouse old'])
  })

  it('the switcher keeps the list\'s order within each rank', () => {
    const open = ['ab1', 'xab', 'ab2', 'yab'].map((n) => channel(n))
    const closed = ['zab-old', 'ab-old'].map((n) => channel(n, { is_archived: true }))
    expect(destinationFilter(open, closed, 'AB').map((c) => c.name)).toEqual(['ab1', 'ab2', 'xab', 'yab', 'ab-old', 'zab-old'])
  })

  it('the switcher shows archived channels only for a query', () => {
    expect(destinationFilter([general], [old], '  ').map((c) => c.id)).toEqual(['general'])
    expect(destinationFilter([general], [old], 'ol').map((c) => c.id)).toEqual(['old'])
    expect(destinationFilter([general], [old], 'zzz')).toEqual([])
  })

  it.each([
    [['a', 'b', 'c'], 'a', 1, ['b', 'a', 'c']],
    [['a', 'b', 'c'], 'c', -1, ['a', 'c', 'b']],
    [['a', 'b', 'c'], 'a', -1, null],
    [['a', 'b', 'c'], 'c', 1, null],
    [['a'], 'x', 1, null],
  ])('move %j %s by %i', (ids, id, step, order) => {
    expect(movedOrder(ids, id, step)).toEqual(order)
  })

  it.each([
    [true, 0, 2, { up: false, down: true }],
    [true, 1, 2, { up: true, down: false }],
    [true, 1, 3, { up: true, down: true }],
    [true, 0, 1, { up: false, down: false }],
    [true, -1, 3, { up: false, down: false }],
    [false, 1, 3, { up: false, down: false }],
  ])('moves offered: pinned %s index %i of %i', (pinned, index, count, moves) => {
    expect(pinnedMoves(pinned, index, count)).toEqual(moves)
  })
})
