import { describe, expect, it } from 'vitest'
import { createAppI18n } from '@/i18n'
import type { AttachmentView } from '@/components/conversation/attachmentList'
import type { CardEvent } from '@/stores/boards/boardRecords'
import { draftAttachments, draftTitle } from './addToBoardDraft'
import { cardEventText } from './cardEventText'
import { cardShareMessage } from './cardShare'
import { destinationFilter } from './destinationFilter'
import { isTeamFileUrl } from './teamFiles'

const t = createAppI18n().global.t as unknown as (key: string, values: Record<string, unknown>, plural?: number) => string

describe('destinationFilter', () => {
  const items = [{ name: 'Code review' }, { name: 'Dev', is_archived: true }, { name: 'Design' }, { name: 'general' }]
  it.each([
    ['', ['Code review', 'Dev', 'Design', 'general']],
    ['   ', ['Code review', 'Dev', 'Design', 'general']],
    ['de', ['Design', 'Code review', 'Dev']],
    ['  DE ', ['Design', 'Code review', 'Dev']],
    ['dev', ['Dev']],
    ['view', ['Code review']],
    ['zzz', []],
  ])('%j keeps %j in that order', (query, names) => {
    expect(destinationFilter(items, query).map((i) => i.name)).toEqual(names)
  })

  it('keeps the given order among equal ranks', () => {
    const same = [{ name: 'Alpha one' }, { name: 'Alpha two' }, { name: 'Alpha three' }]
    expect(destinationFilter(same, 'alpha')).toEqual(same)
  })
})

describe('cardEventText', () => {
  const event = (kind: string, fields: Partial<CardEvent> = {}): CardEvent => ({
    id: 'e',
    kind,
    actor: { display_name: 'Sam', avatar_url: null },
    subject: { display_name: 'Kim' },
    from: null,
    to: null,
    created_at: '2026-01-01T00:00:00Z',
    ...fields,
  })
  it.each([
    [event('created'), 'Sam added this card'],
    [event('renamed', { from: 'Old', to: 'New' }), 'Sam renamed this card from “Old” to “New”'],
    [event('renamed'), 'Sam renamed this card from “” to “”'],
    [event('notes_edited'), 'Sam edited the notes'],
    [event('assigned'), 'Sam assigned Kim'],
    [event('unassigned', { subject: null }), 'Sam unassigned Former member'],
    [event('moved', { from: 'To do', to: 'Done' }), 'Sam moved this card from To do to Done'],
    [event('files_added', { to: '1' }), 'Sam attached a file'],
    [event('files_added', { to: '3' }), 'Sam attached 3 files'],
    [event('files_added', { to: 'x' }), 'Sam attached 0 files'],
    [event('files_removed', { to: '1' }), 'Sam removed a file'],
    [event('files_removed', { to: '2' }), 'Sam removed 2 files'],
    [event('archived', { actor: null }), 'Former member archived this card'],
    [event('restored'), 'Sam restored this card'],
    [event('renamed', { from: '<b>{actor}</b>', to: '@x' }), 'Sam renamed this card from “<b>{actor}</b>” to “@x”'],
    [event('exploded'), null],
  ])('%o reads %j', (e, text) => {
    expect(cardEventText(e, t)).toBe(text)
  })
})

describe('cardShareMessage', () => {
  it.each([
    {
      name: 'a note of 11 units and a title of 9',
      title: 'Fix login',
      note: { content: 'Please look', mentions: [] },
      content: 'Please look\n#Fix login',
      card: { start_offset: 12, length: 10 },
    },
    {
      name: 'no note: the card text alone',
      title: 'Fix login',
      note: { content: '', mentions: [] },
      content: '#Fix login',
      card: { start_offset: 0, length: 10 },
    },
    {
      name: 'surrogate pairs count two units each',
      title: '🚀 Launch',
      note: { content: '🎉 @Kim', mentions: [{ kind: 'user' as const, user_id: 'u-kim', start_offset: 3, length: 4 }] },
      content: '🎉 @Kim\n#🚀 Launch',
      card: { start_offset: 8, length: 10 },
    },
  ])('$name', ({ title, note, content, card }) => {
    const message = cardShareMessage('c1', title, note)
    expect(message.content).toBe(content)
    expect(message.mentions).toEqual([...note.mentions, { kind: 'card', card_id: 'c1', ...card }])
    const last = message.mentions.at(-1)!
    expect(message.content.slice(last.start_offset, last.start_offset + last.length)).toBe(`#${title}`)
  })
})

describe('same-team files', () => {
  const api = 'http://localhost:8080'
  it.each([
    ['http://localhost:8080/teams/t1/objects/f/a.png?X-Amz-Date=1', true],
    ['http://127.0.0.1:8080/teams/t1/objects/f/a.png', true],
    ['http://localhost:8080/teams/t2/objects/f/a.png', false],
    ['http://localhost:8080/teams/t10/objects/f/a.png', false],
    ['http://localhost:8080/objects/f/a.png?next=/teams/t1/', false],
    ['https://elsewhere.example/teams/t1/objects/f/a.png', false],
    ['http://user:pw@localhost:8080/teams/t1/a.png', false],
    ['not an address /teams/t1/', false],
    ['', false],
  ])('%s → %s', (url, same) => {
    expect(isTeamFileUrl(url, 't1', api)).toBe(same)
  })
})

describe('add-to-board drafts', () => {
  const file = (url: string, mime = 'image/png'): AttachmentView => ({ id: url, position: 0, url, name: 'a.png', size: 3, mime_type: mime })
  const ours = (n: number) => `http://localhost:8080/teams/t1/objects/${n}/a.png`

  it('keeps only this team\'s pictures, at most ten', () => {
    const list = [
      file(ours(1)),
      file('http://localhost:8080/teams/t9/objects/2/a.png'),
      file(ours(3), 'application/pdf'),
      ...Array.from({ length: 12 }, (_, i) => file(ours(10 + i))),
    ]
    const kept = draftAttachments(list, 't1')
    expect(kept.map((a) => a.url)).toEqual([ours(1), ...Array.from({ length: 9 }, (_, i) => ours(10 + i))])
  })

  it('a picture of another team gives no attachments', () => {
    expect(draftAttachments([file('http://localhost:8080/teams/t9/objects/2/a.png')], 't1')).toEqual([])
  })

  it.each([
    ['a'.repeat(250), 'a'.repeat(200)],
    ['😀'.repeat(250), '😀'.repeat(200)],
    ['short', 'short'],
  ])('title of %#', (preview, title) => {
    expect(draftTitle(preview)).toBe(title)
  })
})
