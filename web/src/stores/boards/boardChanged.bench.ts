// A one-card `board_changed` on a board of 50 columns and 2,000 cards: the store's work against the
// floor of reading the frame's JSON, which every frame costs. Run: npx vitest bench --run src/stores/boards
import { bench, describe, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import type { ServerFrame } from '@/services/socket/socketFrames'
import type { Board } from './boardRecords'
import { useBoardsStore } from './boards'
import { card } from './testing/boardFixture'

const listeners = vi.hoisted(() => [] as Array<(frame: ServerFrame) => void>)
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: (frame: ServerFrame) => void) => (listeners.push(listener), () => undefined),
}))
vi.mock('@/services/cache/boardCache', () => import('./testing/noBoardCache'))
vi.mock('./boardMedia', () => ({ boardPrefetch: async () => undefined, uploadBackgroundPhoto: async () => ({}) }))

const COLUMNS = 50
const PER_COLUMN = 40
const signed = (name: string) => `https://store.test/${name}?X-Amz-Date=20990101T000000Z&X-Amz-Expires=3600`

function bigBoard(title: string): Board {
  return {
    id: 'big',
    team_id: 't1',
    name: 'Big',
    created_by: 'me',
    updated_at: '2026-01-01T00:00:00Z',
    background_preset: null,
    background_image: null,
    labels: [{ id: 'l1', name: 'bug', color: 'red' }],
    columns: Array.from({ length: COLUMNS }, (_, c) => ({
      id: `c${c}`,
      name: `Column ${c}`,
      archived_cards: [],
      cards: Array.from({ length: PER_COLUMN }, (_, i) =>
        card(`k${c}-${i}`, `c${c}`, i, {
          title: c === 25 && i === 20 ? title : `Card ${c}-${i}`,
          attachments: [{ url: signed(`f${c}-${i}.jpg`), thumbnail_url: signed(`t${c}-${i}.jpg`), name: 'f.jpg', size: 1, mime_type: 'image/jpeg' }],
        }),
      ),
    })),
    archived_columns: [],
  }
}

setActivePinia(createPinia())
const store = useBoardsStore()
store.subscribe(() => 't1')
store.boards = { big: { board: bigBoard('Start'), loading: false, error: '', ready: true } }
const texts = [JSON.stringify(bigBoard('Title A')), JSON.stringify(bigBoard('Title B'))]
let turn = 0

describe('one-card board_changed, 50 columns and 2,000 cards', () => {
  bench('floor: reading the frame JSON', () => {
    JSON.parse(texts[turn++ % 2])
  })
  bench('reading the frame and applying it in the store', () => {
    const board = JSON.parse(texts[turn++ % 2]) as Board
    const before = store.boards.big.board!
    for (const listener of listeners) listener({ type: 'board_changed', payload: { board_id: 'big', board } })
    const after = store.boards.big.board!
    // Only the changed card's column is new; every other column keeps its object.
    if (after.columns.filter((column, i) => column !== before.columns[i]).length !== 1) throw new Error('more than one column replaced')
  })
})
