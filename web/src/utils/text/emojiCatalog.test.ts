import { beforeEach, describe, expect, it, vi } from 'vitest'

async function freshCatalog() {
  vi.resetModules()
  return import('./emojiCatalog')
}

beforeEach(() => localStorage.clear())

describe('emoji catalogue', () => {
  it('has 110 emojis in seven categories, every one found by its whole string', async () => {
    const { emojiCategories, findEmoji } = await freshCatalog()
    expect(emojiCategories.map((c) => [c.id, c.emojis.length])).toEqual([
      ['smileys', 36], ['gestures', 15], ['hearts', 10], ['celebration', 11], ['animals', 12], ['food', 12], ['symbols', 14],
    ])
    for (const entry of emojiCategories.flatMap((c) => c.emojis)) expect(findEmoji(entry.emoji)).toBe(entry)
    expect(findEmoji('❤️')?.name).toBe('heart')
    expect(findEmoji('❤')).toBeUndefined()
  })
})

describe('recent emojis', () => {
  it('keeps a note made before loading first and drops stored strangers', async () => {
    localStorage.setItem('recent_emojis', JSON.stringify(['🔥', 'nope', '👍', '🔥', 7, '🎉']))
    const { loadRecentEmojis, noteRecentEmoji, recentEmojis } = await freshCatalog()
    noteRecentEmoji('👍')
    await loadRecentEmojis()
    expect([...recentEmojis.value]).toEqual(['👍', '🔥', '🎉'])
    await vi.waitFor(() => expect(JSON.parse(localStorage.getItem('recent_emojis') ?? '[]')).toEqual(['👍', '🔥', '🎉']))
    localStorage.setItem('recent_emojis', '["🐸"]')
    await loadRecentEmojis()
    expect([...recentEmojis.value]).toEqual(['👍', '🔥', '🎉'])
  })

  it('moves a repeated emoji to the front, keeps eight and writes them back', async () => {
    const { noteRecentEmoji, recentEmojis } = await freshCatalog()
    for (const e of ['😀', '😃', '😄', '😁', '😆', '😅', '🤣', '😂', '🙂', '😃', '🦄']) noteRecentEmoji(e)
    const expected = ['😃', '🙂', '😂', '🤣', '😅', '😆', '😁', '😄']
    expect([...recentEmojis.value]).toEqual(expected)
    await vi.waitFor(() => expect(JSON.parse(localStorage.getItem('recent_emojis') ?? '[]')).toEqual(expected))
  })

  it.each([
    ['not JSON', '{oops'],
    ['not a list', '{"a": 1}'],
  ])('reads a stored value that is %s as empty', async (_name, stored) => {
    localStorage.setItem('recent_emojis', stored)
    const { loadRecentEmojis, recentEmojis } = await freshCatalog()
    await loadRecentEmojis()
    expect([...recentEmojis.value]).toEqual([])
  })

  it('ignores a failed write', async () => {
    const { noteRecentEmoji, recentEmojis } = await freshCatalog()
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota')
    })
    expect(() => noteRecentEmoji('👍')).not.toThrow()
    await Promise.resolve()
    expect([...recentEmojis.value]).toEqual(['👍'])
    setItem.mockRestore()
  })
})
