// The rows of a card's activity: its comments, and with details its events too, oldest first.
import type { CardEvent, Comment } from '@/stores/boards/boardRecords'

export type TimelineRow = { kind: 'comment'; at: number; comment: Comment } | { kind: 'event'; at: number; event: CardEvent }

export function cardTimeline(comments: readonly Comment[], events: readonly CardEvent[], details: boolean): TimelineRow[] {
  const rows: TimelineRow[] = comments.map((comment) => ({ kind: 'comment', at: Date.parse(comment.created_at), comment }))
  if (!details) return rows
  rows.push(...events.map((event) => ({ kind: 'event' as const, at: Date.parse(event.created_at), event })))
  // A stable sort keeps comments before events of the same moment.
  return rows.sort((a, b) => (a.at || 0) - (b.at || 0))
}
