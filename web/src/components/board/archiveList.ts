// What the board's archive holds, filtered by the search query.
import type { Board, Card, Column } from '@/stores/boards/boardRecords'

export interface ArchivedCard {
  card: Card
  columnName: string
}

const matches = (query: string, ...texts: string[]) => texts.some((text) => text.toLowerCase().includes(query))
const normalised = (query: string) => query.trim().toLowerCase()

/** Archived cards of the active columns whose title or column name matches, the latest archived first. */
export function archivedCards(board: Board | null, query: string): ArchivedCard[] {
  const q = normalised(query)
  const found = (board?.columns ?? []).flatMap((column) =>
    column.archived_cards.filter((card) => matches(q, card.title, column.name)).map((card) => ({ card, columnName: column.name })),
  )
  const at = (item: ArchivedCard) => item.card.archived_at ?? ''
  return found.sort((a, b) => (at(a) < at(b) ? 1 : at(a) > at(b) ? -1 : 0))
}

/** Archived columns whose name matches. */
export function archivedColumns(board: Board | null, query: string): Column[] {
  const q = normalised(query)
  return (board?.archived_columns ?? []).filter((column) => matches(q, column.name))
}

/** What the board menu counts as archived: archived cards of active columns plus archived columns. */
export const archivedCount = (board: Board | null) =>
  (board?.columns ?? []).reduce((sum, column) => sum + column.archived_cards.length, 0) + (board?.archived_columns.length ?? 0)
