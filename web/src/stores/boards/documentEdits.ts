// Changes to a board document that leave it untouched and share every part that did not change, so a
// rollback can tell whether what it would restore is still what its operation set.
import { sortByIdOrder, type Board, type Card, type Column } from './boardRecords'

function mapCards(column: Column, cardId: string, change: (card: Card) => Card): Column {
  const edit = (cards: Card[]) => {
    const index = cards.findIndex((card) => card.id === cardId)
    if (index < 0) return cards
    const next = cards.slice()
    next[index] = change(cards[index])
    return next
  }
  const cards = edit(column.cards)
  const archived = edit(column.archived_cards)
  return cards === column.cards && archived === column.archived_cards ? column : { ...column, cards, archived_cards: archived }
}

/** The document with one card changed, wherever it is. */
export function withCard(board: Board, cardId: string, change: (card: Card) => Card): Board {
  const columns = board.columns.map((column) => mapCards(column, cardId, change))
  const archived = board.archived_columns.map((column) => mapCards(column, cardId, change))
  const same = (a: Column[], b: Column[]) => a.every((column, i) => column === b[i])
  if (same(columns, board.columns) && same(archived, board.archived_columns)) return board
  return { ...board, columns, archived_columns: archived }
}

export function findCard(board: Board, cardId: string): Card | null {
  for (const column of [...board.columns, ...board.archived_columns]) {
    const card = column.cards.find((c) => c.id === cardId) ?? column.archived_cards.find((c) => c.id === cardId)
    if (card) return card
  }
  return null
}

const renumbered = (cards: Card[], columnId: string) =>
  cards.map((card, position) => (card.position === position && card.column_id === columnId ? card : { ...card, column_id: columnId, position }))

export interface PlannedMove {
  columns: Column[]
  sourceId: string
  targetOrder: string[]
  sourceOrder: string[] | null
}

/**
 * The active columns after moving an active card to `toColumnId` with `cardIds` as that column's new
 * order; null when the card is not an active card of an active column or the target is not active.
 */
export function planMove(board: Board, cardId: string, toColumnId: string, cardIds: readonly string[]): PlannedMove | null {
  const source = board.columns.find((column) => column.cards.some((card) => card.id === cardId))
  const target = board.columns.find((column) => column.id === toColumnId)
  if (!source || !target) return null
  const moved = source.cards.find((card) => card.id === cardId)!
  const targetCards = renumbered(sortByIdOrder([...target.cards.filter((card) => card.id !== cardId), moved], cardIds), target.id)
  const sourceCards = source === target ? null : renumbered(source.cards.filter((card) => card.id !== cardId), source.id)
  const columns = board.columns.map((column) => {
    if (column === target) return { ...column, cards: targetCards }
    if (column === source && sourceCards) return { ...column, cards: sourceCards }
    return column
  })
  return {
    columns,
    sourceId: source.id,
    targetOrder: targetCards.map((card) => card.id),
    sourceOrder: sourceCards ? sourceCards.map((card) => card.id) : null,
  }
}
