import { describe, expect, it } from 'vitest'
import { detectLanguage, scriptScore } from './scriptDetect'

describe('scriptDetect', () => {
  it.each([
    { text: 'hi', mentions: [], score: 2, lang: 'en' },
    { text: '你', mentions: [], score: 3, lang: 'zh' },
    { text: 'សួស្តី', mentions: [], score: 6, lang: 'km' },
    { text: 'ab你', mentions: [], score: 5, lang: 'zh' },
    { text: 'abc你', mentions: [], score: 6, lang: null },
    { text: '12345 !!', mentions: [], score: 0, lang: null },
    { text: '@Alice hi', mentions: [{ start_offset: 0, length: 6 }], score: 2, lang: 'en' },
    { text: 'see https://example.com/path', mentions: [], score: 3, lang: 'en' },
    { text: '`hello` ```\ncode\n```', mentions: [], score: 0, lang: null },
    // The emoji is two UTF-16 units, so the mention starts at 3.
    { text: '😀 @Bob ok', mentions: [{ start_offset: 3, length: 4 }], score: 2, lang: 'en' },
    { text: 'hi', mentions: [{ start_offset: 0, length: 10 }], score: 2, lang: 'en' },
  ])('"$text" scores $score ($lang)', ({ text, mentions, score, lang }) => {
    expect(scriptScore(text, mentions)).toBe(score)
    expect(detectLanguage(text, mentions)).toBe(lang)
  })
})
