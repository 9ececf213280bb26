import { describe, expect, it } from 'vitest'
import {
  blankCode,
  findCodeSpans,
  flattenCode,
  linkHost,
  linkify,
  segmentContent,
  withScheme,
  type ContentSegment,
  type MentionRecord,
} from './messageTokenizer'

const F = '```'

/** Segments as [type, value] pairs, plus the extra field that matters for each type. */
function brief(segments: ContentSegment[]): unknown[] {
  return segments.map((s) => {
    switch (s.type) {
      case 'url':
        return ['url', s.value, s.href]
      case 'mention':
        return ['mention', s.value]
      case 'code':
        return ['code', s.code]
      case 'code-block':
        return ['code-block', s.code, s.lang]
      case 'markdown':
        return ['markdown', s.source]
      default:
        return ['text', s.value]
    }
  })
}

const user = (start: number, length: number, id = 'u1'): MentionRecord => ({ kind: 'user', user_id: id, start_offset: start, length })

describe('findCodeSpans', () => {
  it.each([
    ['no backtick at all', 'plain words', []],
    ['a tagged fence', `${F}ts\nlet a = 1\n${F}`, [{ kind: 'block', start: 0, end: 19, code: 'let a = 1', lang: 'ts' }]],
    ['a tag on the same line is code', `${F}ts let a${F}`, [{ kind: 'block', start: 0, end: 14, code: 'ts let a' }]],
    ['a tag longer than 20 characters is code', `${F}${'a'.repeat(21)}\nx${F}`, [{ kind: 'block', start: 0, end: 29, code: `${'a'.repeat(21)}\nx` }]],
    ['six backticks', '``````', []],
    ['an unclosed fence', `${F}ts\nlet a`, []],
    ['inline code between words', 'use `npm i` now', [{ kind: 'inline', start: 4, end: 11, code: 'npm i' }]],
    ['a pair split across lines', 'a `b\nc` d', []],
    ['an empty pair', 'a `` b', []],
    ['an empty pair then code', '``x`', [{ kind: 'inline', start: 1, end: 4, code: 'x' }]],
    ['a lone backtick', "it's `fine", []],
    [
      'inline code beside a block',
      `\`a\` ${F}\nb\n${F} \`c\``,
      [
        { kind: 'inline', start: 0, end: 3, code: 'a' },
        { kind: 'block', start: 4, end: 13, code: 'b' },
        { kind: 'inline', start: 14, end: 17, code: 'c' },
      ],
    ],
    ['backticks inside a block stay in the block', `${F}\na \`b\` c\n${F}`, [{ kind: 'block', start: 0, end: 15, code: 'a `b` c' }]],
    ['the first three of a longer run open the fence', `\`${F}\`x${F}`, [{ kind: 'block', start: 0, end: 9, code: '``x' }]],
    ['emoji before code shift offsets by two', '😀 `x`', [{ kind: 'inline', start: 3, end: 6, code: 'x' }]],
  ])('%s', (_name, content, spans) => {
    expect(findCodeSpans(content)).toEqual(spans)
  })
})

describe('linkify', () => {
  it.each([
    ['a trailing comma stays text', 'see https://example.com/a/b, then', [['text', 'see '], ['url', 'https://example.com/a/b', 'https://example.com/a/b'], ['text', ', then']]],
    ['parentheses around www', '(www.example.com)', [['text', '('], ['url', 'www.example.com', 'https://www.example.com'], ['text', ')']]],
    ['a run of closing punctuation', 'go to https://a.io/x?!).', [['text', 'go to '], ['url', 'https://a.io/x', 'https://a.io/x'], ['text', '?!).']]],
    ['quotes and guillemets', '"https://a.io/q»"', [['text', '"'], ['url', 'https://a.io/q', 'https://a.io/q'], ['text', '»"']]],
    ['too short', 'http://a', [['text', 'http://a']]],
    ['a bare host', 'example.com', [['text', 'example.com']]],
    ['another scheme', 'javascript:alert(1)//www.x.io', [['text', 'javascript:alert(1)//www.x.io']]],
    ['upper-case scheme', 'HTTPS://A.IO/X', [['url', 'HTTPS://A.IO/X', 'HTTPS://A.IO/X']]],
    ['white space is kept', ' a\n\tb ', [['text', ' a\n\tb ']]],
  ])('%s', (_name, text, expected) => {
    expect(brief(linkify(text))).toEqual(expected)
  })

  it.each([
    ['example.com', 'https://example.com', 'example.com'],
    ['www.example.com/a', 'https://www.example.com/a', 'example.com'],
    ['HTTP://Sub.Example.com', 'HTTP://Sub.Example.com', 'sub.example.com'],
    ['http://[bad', 'http://[bad', 'http://[bad'],
  ])('withScheme and linkHost of %s', (link, schemed, host) => {
    expect([withScheme(link), linkHost(link)]).toEqual([schemed, host])
  })
})

describe('segmentContent', () => {
  it.each([
    ['text, code, text', 'use `npm i` now', undefined, [['text', 'use '], ['code', 'npm i'], ['text', ' now']]],
    ['a markdown fence', `${F}md\n**hi**\n${F}`, undefined, [['markdown', '**hi**']]],
    ['an upper-case markdown tag', `${F}Markdown\n# t\n${F}`, undefined, [['markdown', '# t']]],
    ['a code block keeps its tag', `x ${F}ts\nlet a\n${F}`, undefined, [['text', 'x '], ['code-block', 'let a', 'ts']]],
    ['an unclosed fence is text with links', `${F}ts https://a.io/b`, undefined, [['text', `${F}ts `], ['url', 'https://a.io/b', 'https://a.io/b']]],
    ['mentions next to text', 'hi @ana!', [user(3, 4)], [['text', 'hi '], ['mention', '@ana'], ['text', '!']]],
    ['a mention glued to words', 'x@ana@bo', [user(1, 4), user(5, 3, 'u2')], [['text', 'x'], ['mention', '@ana'], ['mention', '@bo']]],
    ['an emoji before a mention', '😀 @ana', [user(3, 4)], [['text', '😀 '], ['mention', '@ana']]],
    ['a character outside the basic plane inside a mention', '@𝒜na x', [user(0, 5)], [['mention', '@𝒜na'], ['text', ' x']]],
    ['a mention inside code is not drawn', 'a `@ana` b', [user(3, 4)], [['text', 'a '], ['code', '@ana'], ['text', ' b']]],
    ['a mention reaching into code is not drawn', '@ana`x`', [user(0, 5)], [['text', '@ana'], ['code', 'x']]],
    ['two mentions at one offset draw the first', '@ana b', [user(0, 4), user(0, 2, 'u2')], [['mention', '@ana'], ['text', ' b']]],
    ['overlapping, empty and outside mentions', '@ana b', [user(0, 4), user(2, 3), user(5, 0), user(4, 9)], [['mention', '@ana'], ['text', ' b']]],
    ['links around a mention', 'www.a.io @ana https://b.io', [user(9, 4)], [['url', 'www.a.io', 'https://www.a.io'], ['text', ' '], ['mention', '@ana'], ['text', ' '], ['url', 'https://b.io', 'https://b.io']]],
    ['a mention after a code span keeps its offset', '`x` @ana', [user(4, 4)], [['code', 'x'], ['text', ' '], ['mention', '@ana']]],
  ])('%s', (_name, content, mentions, expected) => {
    const segments = segmentContent(content, mentions)
    expect(brief(segments)).toEqual(expected)
    expect(segments.map((s) => s.value).join('')).toBe(content)
  })

  it('gives back the content exactly, whatever the mix', () => {
    let seed = 7
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648)
    const pieces = ['`', '```', '\n', ' ', 'www.a.io', 'https://b.io/x', ')', '@ana', '😀', '𝒜', 'md\n', '**', 'x']
    for (let round = 0; round < 300; round++) {
      const content = Array.from({ length: 1 + Math.floor(random() * 30) }, () => pieces[Math.floor(random() * pieces.length)]).join('')
      const mentions = Array.from({ length: Math.floor(random() * 4) }, () =>
        user(Math.floor(random() * content.length), Math.floor(random() * 6)),
      )
      expect(segmentContent(content, mentions).map((s) => s.value).join('')).toBe(content)
    }
  })
})

describe('blankCode and flattenCode', () => {
  it.each([
    ['no code', 'plain', 'plain', 'plain'],
    ['inline code', 'run `a  b` now', 'run   now', 'run a  b now'],
    ['a block over lines', `x ${F}\nfoo\n  bar\n${F} y`, 'x   y', 'x foo bar y'],
    ['a markdown block', `${F}md\n# Hi\n- a\n- **b**\n${F}`, ' ', 'Hi a b'],
  ])('%s', (_name, content, blanked, flat) => {
    expect([blankCode(content), flattenCode(content)]).toEqual([blanked, flat])
  })
})
