import { describe, expect, it } from 'vitest'
import { closeFence, findEmojiTrigger, insertEmoji, rankEmojis, replaceEmoticon } from './emojiText'

describe('findEmojiTrigger', () => {
  it.each([
    [':', 1, { query: '', start: 0 }],
    [':s', 2, null],
    [':sm', 3, { query: 'sm', start: 0 }],
    ['hi :sm', 6, { query: 'sm', start: 3 }],
    ['hi:sm', 5, null],
    [':s1', 3, null],
    [':sm x', 5, null],
    [':' + 'a'.repeat(24), 25, { query: 'a'.repeat(24), start: 0 }],
    [':' + 'a'.repeat(25), 26, null],
  ])('%j at %i', (text, caret, want) => {
    const got = findEmojiTrigger(text, caret)
    if (want === null) expect(got).toBeNull()
    else expect(got).toEqual({ ...want, end: caret })
  })
})

describe('insertEmoji', () => {
  it.each([
    ['hi :sm', { query: 'sm', start: 3, end: 6 }, { text: 'hi 😃 ', caret: 6 }],
    ['hi :sm there', { query: 'sm', start: 3, end: 6 }, { text: 'hi 😃 there', caret: 5 }],
    ['hi :xy', { query: 'sm', start: 3, end: 6 }, null],
  ])('%j', (text, trigger, want) => {
    expect(insertEmoji(text, trigger, '😃')).toEqual(want)
  })
})

describe('rankEmojis', () => {
  const list = [
    { emoji: '😅', name: 'sweat laugh' },
    { emoji: '😃', name: 'smile' },
    { emoji: '🙂', name: 'slight smile' },
    { emoji: '🐱', name: 'cat' },
  ]
  it.each([
    ['', ['😅', '😃', '🙂', '🐱']],
    ['sm', ['😃', '🙂']],
    ['SM', ['😃', '🙂']],
    ['la', ['😅']],
    ['mil', []],
  ])('%j', (q, want) => {
    expect(rankEmojis(list, q).map((e) => e.emoji)).toEqual(want)
  })
})

describe('replaceEmoticon', () => {
  it.each([
    [':) ', 2, '🙂 '],
    ['ok :-( ', 6, 'ok 🙁 '],
    ['<3 ', 2, '❤\uFE0F '],
    ['</3 ', 3, '💔 '],
    ['>:( ', 3, '😠 '],
    ["x :'( ", 5, 'x 😢 '],
    ['a:) ', 3, null],
    ['`code :) ', 8, null],
    ['`a` :) ', 6, '`a` 🙂 '],
    ['```\nx :) ', 8, null],
    ['```\nx\n```\n:) ', 12, '```\nx\n```\n🙂 '],
    ['toString ', 8, null],
    ['``````\n:) ', 9, '``````\n🙂 '],
    ['````\n:) ', 7, null],
    [':)', 2, '🙂'],
  ])('%j at %i', (text, pos, want) => {
    const got = replaceEmoticon(text, pos)
    if (want === null) expect(got).toBeNull()
    else expect(got).toEqual({ text: want, delta: want.length - text.length })
  })
})

describe('closeFence', () => {
  it.each([
    ['```', 3, { text: '```\n\n```', caret: 4 }],
    ['see ```x', 7, { text: 'see ```\n\n```x', caret: 8 }],
    ['```\ncode\n```', 12, null],
    ['````', 4, null],
    ['``', 2, null],
    // Fences are counted as whole runs of three: four backticks hold one, six hold two.
    ['````\nx ```', 10, null],
    ['``````\n```', 10, { text: '``````\n```\n\n```', caret: 11 }],
    ['```\n```\n```', 11, { text: '```\n```\n```\n\n```', caret: 12 }],
    ['a ``` b', 5, { text: 'a ```\n\n``` b', caret: 6 }],
  ])('%j at %i', (text, caret, want) => {
    expect(closeFence(text, caret)).toEqual(want)
  })
})
