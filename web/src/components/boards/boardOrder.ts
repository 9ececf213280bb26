// The order of the board list.
import type { BoardListItem } from '@/stores/boards/boardRecords'

/** Starred boards first, the latest star first; the rest keep the service's order. */
export function sortBoards(boards: readonly BoardListItem[]): BoardListItem[] {
  const starTime = (b: BoardListItem) => (b.starred_at ? Date.parse(b.starred_at) || 0 : 0)
  return boards
    .map((board, index) => ({ board, index, at: starTime(board) }))
    .sort((a, b) => b.at - a.at || a.index - b.index)
    .map(({ board }) => board)
}
