import { describe, expect, it } from 'vitest'
import { readReactionUsers } from './reactionUsers'

describe('reaction users as the service lists them', () => {
  it.each([
    {
      name: 'two groups, missing name and picture kept as empty',
      answer: { reactions: [{ emoji: '👍', count: 2, users: [{ id: 'u1', name: 'Alice', avatar_url: null }, { id: 'u2' }] }, { emoji: '🎉', users: [{ id: 'u3', name: 'Bo', avatar_url: 'https://a.test/b.png' }] }] },
      groups: [
        { emoji: '👍', users: [{ id: 'u1', name: 'Alice', avatar_url: null }, { id: 'u2', name: '', avatar_url: null }] },
        { emoji: '🎉', users: [{ id: 'u3', name: 'Bo', avatar_url: 'https://a.test/b.png' }] },
      ],
    },
    { name: 'a group nobody is in is dropped', answer: { reactions: [{ emoji: '👀', users: [] }] }, groups: [] },
    { name: 'no reactions', answer: { reactions: [] }, groups: [] },
  ])('$name', ({ answer, groups }) => {
    expect(readReactionUsers(answer)).toEqual(groups)
  })

  it.each([
    { name: 'no list', answer: {} },
    { name: 'a user without id', answer: { reactions: [{ emoji: '👍', users: [{ name: 'x' }] }] } },
    { name: 'not an object', answer: 'oops' },
  ])('refuses $name', ({ answer }) => {
    expect(() => readReactionUsers(answer)).toThrow()
  })
})
