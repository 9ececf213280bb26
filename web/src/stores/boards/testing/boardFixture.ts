// What the board store tests share: a small board, a service whose answers the test gives one request
// at a time, and an in-memory stand-in of the board cache.
import { installFakeFetch, jsonReply, type RecordedCall } from '@/services/api/testing/fakeFetch'
import type { Board, Card, Column } from '../boardRecords'

export function card(id: string, column: string, position: number, fields: Partial<Card> = {}): Card {
  return {
    id,
    column_id: column,
    position,
    title: id.toUpperCase(),
    description: null,
    description_mentions: [],
    label_ids: [],
    assignees: [],
    attachments: [],
    comment_count: 0,
    source: null,
    archived_at: null,
    created_at: '2026-01-01T00:00:00Z',
    updated_at: '2026-01-01T00:00:00Z',
    ...fields,
  }
}

function column(id: string, cardIds: string[], archived: string[] = []): Column {
  return {
    id,
    name: `Column ${id}`,
    cards: cardIds.map((c, i) => card(c, id, i)),
    archived_cards: archived.map((c, i) => card(c, id, i, { archived_at: '2026-01-02T00:00:00Z' })),
  }
}

/** Board b1 of team t1: column a holds a1, a2 (and archived ax); column b holds b1. */
export function boardDoc(fields: Partial<Board> = {}): Board {
  return {
    id: 'b1',
    team_id: 't1',
    name: 'Roadmap',
    created_by: 'me',
    updated_at: '2026-01-01T00:00:00Z',
    background_preset: null,
    background_image: null,
    labels: [
      { id: 'l1', name: 'bug', color: 'red' },
      { id: 'l2', name: 'idea', color: 'blue' },
      { id: 'l3', name: '', color: 'green' },
    ],
    columns: [column('a', ['a1', 'a2'], ['ax']), column('b', ['b1'])],
    archived_columns: [],
    import_progress: null,
    ...fields,
  }
}

interface Waiting {
  call: RecordedCall
  answer: (status: number, body: unknown) => void
  drop: () => void
}

/** Every request waits until the test answers it, unless its path has a standing answer. */
export function deferredService() {
  const waiting: Waiting[] = []
  const standing = new Map<string, { status: number; body: unknown }>()
  const fake = installFakeFetch((call) => {
    const given = standing.get(`${call.method} ${call.path}`)
    if (given) return jsonReply(given.status, given.body)
    return () =>
      new Promise<Response>((resolve, reject) => {
        waiting.push({
          call,
          answer: (status, body) => resolve(status === 204 ? new Response(null, { status }) : jsonReply(status, body)),
          drop: () => reject(new TypeError('Failed to fetch')),
        })
      })
  })
  // A request reaches fetch a few steps after the call that makes it.
  const take = async (method: string, path: string) => {
    for (let tries = 0; tries < 50; tries++) {
      const index = waiting.findIndex((w) => w.call.method === method && w.call.path === path)
      if (index >= 0) return waiting.splice(index, 1)[0]
      await new Promise((resolve) => setTimeout(resolve, 0))
    }
    throw new Error(`no ${method} ${path} is waiting; waiting: ${waiting.map((w) => `${w.call.method} ${w.call.path}`).join(', ')}`)
  }
  return {
    calls: fake.calls,
    /** Answers every later request of the path at once. */
    always(method: string, path: string, body: unknown, status = 200) {
      standing.set(`${method} ${path}`, { status, body })
    },
    async answer(method: string, path: string, body: unknown, status = 200) {
      ;(await take(method, path)).answer(status, body)
      await new Promise((resolve) => setTimeout(resolve, 0))
    },
    async offline(method: string, path: string) {
      ;(await take(method, path)).drop()
      await new Promise((resolve) => setTimeout(resolve, 0))
    },
    waiting: () => waiting.map((w) => `${w.call.method} ${w.call.path}`),
    bodies(method: string, path: string) {
      return fake.calls
        .filter((c) => c.method === method && c.path === path)
        .map((c) => (typeof c.body === 'string' ? JSON.parse(c.body) : c.body))
    },
  }
}

/** The board cache as a map; reads wait until the test lets them go when asked to. */
export function memoryBoardCache() {
  const docs = new Map<string, unknown>()
  const lists = new Map<string, unknown>()
  let holdReads = false
  const heldReads: Array<() => void> = []
  const read = <T>(value: T) =>
    holdReads ? new Promise<T>((resolve) => heldReads.push(() => resolve(value))) : Promise.resolve(value)
  const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)))
  return {
    docs,
    lists,
    holdReads() {
      holdReads = true
    },
    releaseReads() {
      holdReads = false
      heldReads.splice(0).forEach((go) => go())
    },
    module: {
      getBoardList: (team: string) => read(copy(lists.get(team)) ?? null),
      putBoardList: async (team: string, boards: unknown) => void lists.set(team, copy(boards)),
      getBoardDoc: (id: string) => read(copy(docs.get(id)) ?? null),
      putBoardDoc: async (doc: { id: string }) => void docs.set(doc.id, copy(doc)),
      deleteBoardDoc: async (id: string) => void docs.delete(id),
    },
  }
}
