import { describe, expect, it } from 'vitest'
import {
  editDiff,
  findTrigger,
  insertMention,
  rankCandidates,
  shiftMentions,
  trimForSend,
  validMentions,
  type DraftMention,
} from './mentionEditing'

const at = (start: number, length: number, kind: DraftMention['kind'] = 'user'): DraftMention => ({
  kind,
  user_id: 'u1',
  card_id: null,
  start_offset: start,
  length,
})

describe('findTrigger', () => {
  it.each([
    ['hi @al', 6, { trigger: '@', query: 'al', start: 3 }],
    ['hi@al', 5, null],
    ['@al ex', 6, { trigger: '@', query: 'al ex', start: 0 }],
    ['@al ex y', 8, null],
    ['# ', 2, null],
    ['#', 1, { trigger: '#', query: '', start: 0 }],
    ['x #bo', 5, { trigger: '#', query: 'bo', start: 2 }],
    ['@al\nbo', 6, null],
    ['hi\t@al', 6, { trigger: '@', query: 'al', start: 3 }],
    ['@' + 'a'.repeat(32), 33, { trigger: '@', query: 'a'.repeat(32), start: 0 }],
    ['@' + 'a'.repeat(33), 34, null],
    ['hi @al', 4, { trigger: '@', query: '', start: 3 }],
    ['hi @al', 99, null],
  ])('%j at %i', (text, caret, want) => {
    const got = findTrigger(text, caret)
    if (want === null) expect(got).toBeNull()
    else expect(got).toEqual({ ...want, end: caret })
  })
})

describe('editDiff', () => {
  it.each([
    ['abc', 'abc', { start: 3, removed: 0, inserted: 0 }],
    ['abc', 'abXc', { start: 2, removed: 0, inserted: 1 }],
    ['aaa', 'aaaa', { start: 3, removed: 0, inserted: 1 }],
    ['hello', 'hxo', { start: 1, removed: 3, inserted: 1 }],
    // Replacing one astral emoji by another that shares the high surrogate keeps the pair whole.
    ['a😀b', 'a😃b', { start: 1, removed: 2, inserted: 2 }],
    // Deleting an emoji before a mention: two units removed.
    ['😀 @Al', ' @Al', { start: 0, removed: 2, inserted: 0 }],
    ['', 'x', { start: 0, removed: 0, inserted: 1 }],
  ])('%j → %j', (a, b, want) => {
    expect(editDiff(a, b)).toEqual(want)
  })
})

describe('shiftMentions', () => {
  const text = 'hi @Alice ok'
  const mention = at(3, 6)
  it.each([
    ['typing after the mention keeps it', 'hi @Alice! ok', 3],
    ['typing before it shifts it', 'ohi @Alice ok', 4],
    ['typing inside it drops it', 'hi @Alxice ok', null],
    ['deleting its last letter drops it', 'hi @Alic ok', null],
  ])('%s', (_name, next, want) => {
    const got = shiftMentions([mention], text, next)
    expect(got.map((m) => m.start_offset)).toEqual(want === null ? [] : [want])
  })

  it('an emoji with a surrogate pair deleted before a mention shifts it by 2', () => {
    const before = '😀 @Alice'
    const got = shiftMentions([at(3, 6)], before, ' @Alice')
    expect(got).toEqual([at(1, 6)])
  })
})

describe('insertMention', () => {
  it('replaces the trigger, adds a space, records offsets and caret', () => {
    const text = 'hi @al'
    const trigger = findTrigger(text, 6)!
    const got = insertMention(text, [], trigger, { kind: 'user', user_id: 'a', label: 'Alice' }, 'Alice')
    expect(got.text).toBe('hi @Alice ')
    expect(got.caret).toBe(10)
    expect(got.mentions).toEqual([{ kind: 'user', user_id: 'a', card_id: null, start_offset: 3, length: 6 }])
  })

  it('keeps text after the caret and shifts later mentions, sorted', () => {
    const text = '@b and @Bob'
    const trigger = findTrigger(text, 2)!
    const got = insertMention(text, [at(7, 4)], trigger, { kind: 'card', card_id: 'c', label: 'Board' }, 'Board')
    expect(got.text).toBe('#Board  and @Bob')
    expect(got.mentions.map((m) => [m.kind, m.start_offset, m.length])).toEqual([
      ['card', 0, 6],
      ['user', 12, 4],
    ])
  })
})

describe('validMentions and trimForSend', () => {
  it.each([
    ['keeps a mention on its "@"', '@Al x', [at(0, 3)], [0]],
    ['drops one no longer on "@"', 'xAl', [at(0, 3)], []],
    ['a card needs "#"', '@Board', [at(0, 6, 'card')], []],
    ['drops one past the end', '@Al', [at(0, 9)], []],
    ['drops empty or negative', '@Al', [at(-1, 3), at(0, 0)], []],
  ])('%s', (_n, text, mentions, want) => {
    expect(validMentions(text, mentions).map((m) => m.start_offset)).toEqual(want)
  })

  it('moves mentions back by leading white space and drops those cut by the trim', () => {
    const got = trimForSend('  \n @Al hi ', [at(4, 3)])
    expect(got.content).toBe('@Al hi')
    expect(got.mentions).toEqual([at(0, 3)])
    expect(trimForSend('@Al   ', [at(0, 3), at(4, 1)]).mentions).toEqual([at(0, 3)])
  })
})

describe('rankCandidates', () => {
  const people = ['Sal Moor', 'Alice', 'Hal', 'Bo Al', 'Zed', 'Ann', 'Ben', 'Cy', 'Di', 'Ed'].map((label) => ({ label }))
  it.each([
    ['', ['Sal Moor', 'Alice', 'Hal', 'Bo Al', 'Zed', 'Ann', 'Ben', 'Cy']],
    ['al', ['Alice', 'Bo Al', 'Sal Moor', 'Hal']],
    [' AL ', ['Alice', 'Bo Al', 'Sal Moor', 'Hal']],
    ['moor', ['Sal Moor']],
    ['q', []],
  ])('%j', (q, want) => {
    expect(rankCandidates(people, q).map((c) => c.label)).toEqual(want)
  })

  it('caps a query answer at eight', () => {
    const many = Array.from({ length: 12 }, (_, i) => ({ label: `al${i}` }))
    expect(rankCandidates(many, 'al')).toHaveLength(8)
  })
})
