import { describe, expect, it } from 'vitest'
import type { Reaction } from './messageModel'
import { reactionsFromService, toggledReactions } from './reactionRules'

const me = { id: 'me', name: 'Me', avatar_url: null }
const bo = { id: 'bo', name: 'Bo' }
const cy = { id: 'cy', name: 'Cy' }
const dee = { id: 'dee', name: 'Dee' }

describe("the user's own reaction", () => {
  it.each<[string, Reaction[], string, Reaction[]]>([
    ['a first reaction', [], '👍', [{ emoji: '👍', count: 1, reacted: true, users: [me] }]],
    [
      'the same emoji again takes it back; an emptied reaction goes',
      [{ emoji: '👍', count: 1, reacted: true, users: [me] }],
      '👍',
      [],
    ],
    [
      'another emoji moves it',
      [
        { emoji: '👍', count: 2, reacted: true, users: [bo, me] },
        { emoji: '🎉', count: 1, reacted: false, users: [cy] },
      ],
      '🎉',
      [
        { emoji: '🎉', count: 2, reacted: true, users: [cy, me] },
        { emoji: '👍', count: 1, reacted: false, users: [bo] },
      ],
    ],
    [
      'joining a reaction of three keeps three faces',
      [{ emoji: '❤', count: 3, reacted: false, users: [bo, cy, dee] }],
      '❤',
      [{ emoji: '❤', count: 4, reacted: true, users: [bo, cy, dee] }],
    ],
    [
      'ties sort by the emoji text',
      [{ emoji: 'b', count: 1, reacted: false, users: [bo] }],
      'a',
      [
        { emoji: 'a', count: 1, reacted: true, users: [me] },
        { emoji: 'b', count: 1, reacted: false, users: [bo] },
      ],
    ],
  ])('%s', (_name, before, emoji, after) => {
    const frozen = structuredClone(before)
    expect(toggledReactions(before, emoji, me)).toEqual(after)
    expect(before).toEqual(frozen)
  })
})

describe("the service's reactions", () => {
  it('marks only the given emoji as the user’s and sorts by count', () => {
    const list = [
      { emoji: '👍', count: 1, reacted: true, users: [bo] },
      { emoji: '🎉', count: 3, reacted: false, users: [] },
      { nonsense: true },
    ]
    expect(reactionsFromService(list, '👍')).toEqual([
      { emoji: '🎉', count: 3, reacted: false, users: [] },
      { emoji: '👍', count: 1, reacted: true, users: [bo] },
    ])
    expect(reactionsFromService(list, null).every((r) => !r.reacted)).toBe(true)
  })
})
