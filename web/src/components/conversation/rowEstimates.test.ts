import { describe, expect, it } from 'vitest'
import type { Message } from './messageModel'
import type { AttachmentView as Attachment } from './attachmentList'
import { albumHeight, imageBox } from './mediaBoxes'
import { computeContentStats, contentStats, DEFAULT_COLUMNS, estimateRowHeight, listColumns, weightedLength } from './rowEstimates'

describe('listColumns', () => {
  it.each([
    { width: 0, want: DEFAULT_COLUMNS },
    { width: -5, want: DEFAULT_COLUMNS },
    { width: Number.NaN, want: DEFAULT_COLUMNS },
    { width: undefined, want: DEFAULT_COLUMNS },
    { width: 400, want: { text: 37, caption: 38, code: 30 } },
    { width: 1000, want: { text: 64, caption: 65, code: 64 } },
    { width: 100, want: { text: 1, caption: 1, code: 1 } },
  ])('width $width', ({ width, want }) => {
    expect(listColumns(width)).toEqual(want)
  })
})

// Seventeen letters under four stacked accents each: one short line on screen.
const STACKED = 'stacked accents run'.replace(/\S/g, (c) => c + '\u0337\u0332\u0359\u0315')

describe('weightedLength', () => {
  it.each([
    { name: 'plain letters', text: 'abc', want: 3 },
    { name: 'Chinese letters', text: '明天', want: 3.6 },
    { name: 'stacked accents weigh as their letters', text: STACKED, want: 19 },
    { name: 'a precomposed and a decomposed é weigh the same', text: 'e\u0301 \u00e9', want: 3.8 },
    { name: 'a joined family is one pictograph', text: '👨‍👩‍👧', want: 1.8 },
    { name: 'a skin tone folds into its hand', text: '👍🏽', want: 1.8 },
    { name: 'an emoji presentation selector takes no room', text: '❤️', want: 1.8 },
    { name: 'a Khmer spacing vowel takes room', text: 'កា', want: 3.6 },
    { name: 'a Khmer subscript sits under its consonant', text: 'ក្ក', want: 1.8 },
  ])('$name', ({ text, want }) => {
    expect(weightedLength(text)).toBeCloseTo(want, 6)
  })
})

describe('image box and album height', () => {
  it.each([
    { w: 800, h: 600, want: { width: 260, height: 195 } },
    { w: 600, h: 1200, want: { width: 160, height: 320 } },
    { w: null, h: 600, want: { width: 260, height: 195 } },
  ])('image $w×$h', ({ w, h, want }) => {
    expect(imageBox(w, h)).toMatchObject(want)
  })

  const item = (i: number, mime: string, w = 100, h = 100): Attachment => ({
    id: `a${i}`, position: i, url: `http://localhost:8080/f${i}`, name: `f${i}`, size: 1, mime_type: mime, width: w, height: h,
  })
  const photos = (n: number, w = 100, h = 100) => Array.from({ length: n }, (_, i) => item(i, 'image/jpeg', w, h))
  it.each([
    { name: 'one 4:3 photo', items: photos(1, 400, 300), want: 195 },
    { name: 'one very tall photo is clamped to 0.8', items: photos(1, 100, 400), want: 325 },
    { name: 'two squares', items: photos(2), want: 129 },
    { name: 'three squares in two rows', items: photos(3), want: 260 },
    { name: 'six photos draw four tiles', items: photos(6), want: 260 },
    { name: 'two squares and two documents', items: [...photos(2), item(7, 'application/pdf'), item(8, 'text/plain')], want: 129 + 4 + 92 },
    { name: 'documents only', items: [item(1, 'application/pdf'), item(2, 'application/zip'), item(3, 'text/plain')], want: 140 },
  ])('$name → $want', ({ items, want }) => {
    expect(albumHeight(items)).toBe(want)
  })
})

describe('content statistics', () => {
  it('counts markdown block boundaries and wrapped code lines', () => {
    const content = 'intro\n```md\npara\n- a\n- b\n\n> q\n```\n```\n' + 'x'.repeat(60) + '\n```'
    const stats = computeContentStats(content, 30, 26)
    expect(stats).toMatchObject({ blocks: 2, mdBlocks: 1, mdGapPx: 16, codeLines: 3 })
  })

  it('caps wrapped code lines at 2000', () => {
    const stats = computeContentStats('```\n' + 'line\n'.repeat(5000) + 'end\n```', 30, 26)
    expect(stats.codeLines).toBe(2000)
  })

  // The text is read once per message: a later width must give what a fresh reading at that width gives.
  const texts = [
    'plain words that wrap at a narrow width and not at a wide one',
    '```md\n# A heading long enough to wrap\n## Second\ntext\n```',
    'before ```' + 'x'.repeat(70) + '``` after\n```\n' + 'y'.repeat(90) + '\nshort\n```',
    '```\n' + 'z'.repeat(50) + '\n'.repeat(2500) + '```',
  ]
  const widths = [DEFAULT_COLUMNS, listColumns(400), listColumns(1000), DEFAULT_COLUMNS]
  it.each(texts.map((content, i) => ({ i, content })))('text $i through widths', ({ content }) => {
    const message = { id: 'm', sender_id: 'u', created_at: '2026-03-02T10:00:00.000Z', status: 'sent', content } as Message
    for (const columns of widths) {
      expect(contentStats(message, columns)).toEqual(computeContentStats(content, columns.text, columns.code))
    }
  })

  it('reads a message again when its text changes', () => {
    const message = { id: 'm', sender_id: 'u', created_at: '2026-03-02T10:00:00.000Z', status: 'sent', content: 'short' } as Message
    expect(contentStats(message, DEFAULT_COLUMNS).segments).toEqual([5])
    message.content = 'two\nlines'
    expect(contentStats(message, DEFAULT_COLUMNS).segments).toEqual([3, 5])
  })
})

describe('estimateRowHeight', () => {
  const cols = DEFAULT_COLUMNS
  const t0 = '2026-03-02T10:00:00.000Z'
  const m = (fields: Partial<Message>): Message => ({ id: 'm', sender_id: 'u1', created_at: t0, status: 'sent', ...fields })
  const prev = m({ id: 'p' })

  it.each([
    { name: 'no row', row: null, want: 64 },
    { name: 'start row', row: { id: '__start__' }, want: 40 },
    { name: 'date row', row: { id: '__date__2026-03-02', day: '2026-03-02', iso: t0 }, want: 44 },
    { name: 'unread row', row: { id: '__unread__' }, want: 33 },
    { name: 'gap row', row: { id: '__gap__4', afterSeq: 4, beforeSeq: 9 }, want: 44 },
    { name: 'system row', row: m({ kind: 'member_added' }), want: 40 },
    { name: 'short text', row: m({ content: 'hi' }), want: 84 },
    { name: 'text with reactions keeps its time below', row: m({ content: 'hi', reactions: [{ emoji: '👍', count: 1, reacted: false, users: [] }] }), want: 109 },
    { name: 'text wrapping to three lines', row: m({ content: 'a'.repeat(61) }), want: 128 },
    { name: 'Khmer text weighs 1.8 a unit', row: m({ content: 'ក'.repeat(20) }), want: 106 },
    { name: 'a line of stacked accents is one line', row: m({ content: STACKED }), want: 84 },
    { name: 'code block', row: m({ content: '```js\nconst a = 1\n```' }), want: 155.5 },
    { name: 'markdown heading', row: m({ content: '```md\n# Title\n```' }), want: 108 },
    { name: 'quoted text', row: m({ content: 'hi', reply_to: { id: 'q' } }), want: 132 },
    { name: 'thread root', row: m({ content: 'hi', reply_count: 2 }), want: 112 },
    { name: 'link whose preview failed', row: m({ content: 'see x', link_url: 'x.example', link_preview: { status: 'failed' } }), want: 146 },
    { name: 'image', row: m({ file_url: 'http://h/i', file_mime_type: 'image/png', file_width: 800, file_height: 600 }), want: 259 },
    { name: 'video', row: m({ file_url: 'http://h/v', file_mime_type: 'video/mp4' }), want: 210 },
    { name: 'voice note', row: m({ voice_url: 'http://h/v.m4a', voice_duration: 3 }), want: 118 },
    { name: 'pending voice note', row: m({ status: 'pending', voice_duration: 3 }), want: 118 },
    { name: 'other file', row: m({ file_url: 'http://h/f', file_mime_type: 'application/pdf' }), want: 136 },
  ])('$name → $want', ({ row, want }) => {
    expect(estimateRowHeight(row, null, 'me', cols)).toBe(want)
  })

  it.each([
    { name: 'continuing a group drops the header', row: m({ content: 'hi' }), previous: prev, alignment: 'left' as const, want: 44 },
    { name: 'own message in bubbles has a short header', row: m({ content: 'hi', sender_id: 'me' }), previous: null, alignment: 'bubbles' as const, want: 64 },
    { name: 'own message left-aligned has the full header', row: m({ content: 'hi', sender_id: 'me' }), previous: null, alignment: 'left' as const, want: 84 },
  ])('$name', ({ row, previous, alignment, want }) => {
    expect(estimateRowHeight(row, previous, 'me', cols, alignment)).toBe(want)
  })
})
