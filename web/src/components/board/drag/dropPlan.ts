// What a drop asks of the board: the new column order, or a card's new place with its column's order.
import type { Column } from '@/stores/boards/boardRecords'

const clamp = (index: number, length: number) => Math.min(Math.max(index, 0), length)

/** The whole new column order, or null when the column would stay where it is. */
export function columnDrop(columns: readonly Pick<Column, 'id'>[], columnId: string, index: number): string[] | null {
  const current = columns.findIndex((column) => column.id === columnId)
  if (current < 0) return null
  const others = columns.filter((column) => column.id !== columnId).map((column) => column.id)
  const at = clamp(index, others.length)
  if (at === current) return null
  others.splice(at, 0, columnId)
  return others
}

export interface CardMove {
  cardId: string
  toColumnId: string
  cardIds: string[]
}

/** The card's move with the target column's whole new order, or null when nothing would change. */
export function cardDrop(columns: readonly Column[], cardId: string, target: { columnId: string; index: number }): CardMove | null {
  const to = columns.find((column) => column.id === target.columnId)
  if (!to) return null
  const ids = to.cards.map((card) => card.id)
  const own = ids.indexOf(cardId)
  const others = ids.filter((id) => id !== cardId)
  const at = clamp(target.index, others.length)
  if (own >= 0 && own === at) return null
  others.splice(at, 0, cardId)
  return { cardId, toColumnId: to.id, cardIds: others }
}
