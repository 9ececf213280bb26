import { describe, expect, it } from 'vitest'
import type { CardEvent, Comment } from '@/stores/boards/boardRecords'
import { cardTimeline } from './cardTimeline'
import { mentionParts } from './mentionParts'

describe('mentionParts', () => {
  const m = (start_offset: number, length: number) => ({ kind: 'user' as const, user_id: 'u', start_offset, length })
  it.each([
    { text: 'hello', mentions: [], parts: ['hello'] },
    { text: '@Kim and @Bo', mentions: [m(9, 3), m(0, 4)], parts: ['[@Kim]', ' and ', '[@Bo]'] },
    { text: '😀 @Kim!', mentions: [m(3, 4)], parts: ['😀 ', '[@Kim]', '!'] },
    { text: 'no at here', mentions: [m(0, 2)], parts: ['no at here'] },
    { text: '@Kim', mentions: [m(0, 4), m(1, 2)], parts: ['[@Kim]'] },
    { text: '@Ki', mentions: [m(0, 9)], parts: ['@Ki'] },
    { text: '<b>@x</b>', mentions: [m(3, 2)], parts: ['<b>', '[@x]', '</b>'] },
  ])('$text', ({ text, mentions, parts }) => {
    expect(mentionParts(text, mentions).map((p) => (p.kind === 'mention' ? `[${p.text}]` : p.text))).toEqual(parts)
  })
})

describe('cardTimeline', () => {
  const comment = (id: string, at: string) => ({ id, created_at: at }) as Comment
  const event = (id: string, at: string) => ({ id, created_at: at }) as CardEvent
  const comments = [comment('c2', '2026-01-02T00:00:00Z'), comment('c1', '2026-01-01T10:00:00Z')]
  const events = [event('e1', '2026-01-01T09:00:00Z'), event('e2', '2026-01-02T00:00:00Z')]
  const ids = (details: boolean) => cardTimeline(comments, events, details).map((r) => (r.kind === 'comment' ? r.comment.id : r.event.id))

  it('without details shows the comments as received', () => expect(ids(false)).toEqual(['c2', 'c1']))
  it('with details sorts by time, a comment before an event of the same moment', () => expect(ids(true)).toEqual(['e1', 'c1', 'c2', 'e2']))
})
