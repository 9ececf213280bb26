// Cached board lists and board documents, stored whole as JSON.
import { enqueue } from './cacheQueue'

type Json = Record<string, unknown>

const isArray = Array.isArray
const isObject = (v: unknown): v is Json => typeof v === 'object' && v !== null && !isArray(v)

function parse(text: unknown): unknown {
  if (typeof text !== 'string') return null
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

/** A document written by an older build lacks these lists and is fetched anew instead. */
function hasCurrentShape(doc: unknown): doc is Json {
  if (!isObject(doc) || !isArray(doc.archived_columns)) return false
  const columns = doc.columns ?? []
  if (!isArray(columns)) return false
  return columns.every((column) => {
    if (!isObject(column) || !isArray(column.archived_cards)) return false
    const cards = column.cards ?? []
    return isArray(cards) && cards.every((card) => isObject(card) && isArray(card.assignees))
  })
}

export function getBoardList(teamId: string): Promise<unknown> {
  return enqueue(
    'high',
    async (conn, guard) => {
      const { values } = await conn.query('SELECT boards FROM board_list WHERE team_id = ?', [teamId], guard)
      return values.length ? parse(values[0].boards) : null
    },
    null as unknown,
  )
}

export async function putBoardList(teamId: string, boards: unknown): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.run(
        'INSERT OR REPLACE INTO board_list (team_id, boards, cached_at) VALUES (?, ?, ?)',
        [teamId, JSON.stringify(boards ?? []), Date.now()],
        true,
        guard,
      ),
    undefined,
  )
}

export function getBoardDoc(boardId: string): Promise<Json | null> {
  return enqueue(
    'high',
    async (conn, guard) => {
      const { values } = await conn.query('SELECT board FROM board_doc WHERE id = ?', [boardId], guard)
      const doc = values.length ? parse(values[0].board) : null
      return hasCurrentShape(doc) ? doc : null
    },
    null as Json | null,
  )
}

export async function putBoardDoc(board: { id: string; team_id: string } & Json): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.run(
        'INSERT OR REPLACE INTO board_doc (id, team_id, board, cached_at) VALUES (?, ?, ?, ?)',
        [board.id, board.team_id, JSON.stringify(board), Date.now()],
        true,
        guard,
      ),
    undefined,
  )
}

export async function deleteBoardDoc(boardId: string): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) => conn.run('DELETE FROM board_doc WHERE id = ?', [boardId], true, guard),
    undefined,
  )
}
