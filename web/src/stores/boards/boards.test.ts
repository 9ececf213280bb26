import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { fakeSocket, settle, signedInWithTeams } from '../testing/teamStoreFixture'
import { useWorkspacesStore } from '../workspaces'
import type { Board, BoardListItem } from './boardRecords'
import { useBoardsStore } from './boards'
import { boardDoc, card, deferredService, memoryBoardCache } from './testing/boardFixture'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('../testing/teamStoreFixture').fakeSocket> | null }))
const cache = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/boardFixture').memoryBoardCache> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
}))
vi.mock('@/services/cache/boardCache', () => ({
  getBoardList: (team: string) => cache.current!.module.getBoardList(team),
  putBoardList: (team: string, boards: unknown) => cache.current!.module.putBoardList(team, boards),
  getBoardDoc: (id: string) => cache.current!.module.getBoardDoc(id),
  putBoardDoc: (doc: { id: string }) => cache.current!.module.putBoardDoc(doc),
  deleteBoardDoc: (id: string) => cache.current!.module.deleteBoardDoc(id),
}))
vi.mock('./boardMedia', () => ({ boardPrefetch: async () => undefined, uploadBackgroundPhoto: async () => ({}) }))

const B = '/teams/t1/boards/b1'
let service: ReturnType<typeof deferredService>

const item = (id: string, fields: Partial<BoardListItem> = {}): BoardListItem => ({
  id,
  team_id: 't1',
  name: id,
  created_by: 'me',
  updated_at: '2026-01-01T00:00:00Z',
  background_preset: null,
  background_image: null,
  starred_at: null,
  member_count: 1,
  column_count: 2,
  card_count: 3,
  ...fields,
})

/** A store that shows board b1 as the service sent it. */
async function loaded(doc: Board = boardDoc()) {
  const store = useBoardsStore()
  store.show('b1')
  const loading = store.load('t1', 'b1')
  await service.answer('GET', B, { board: doc })
  await loading
  return store
}

/** How a call ended, taken at once so a failure while the test still waits is never unhandled. */
const settled = (run: Promise<unknown>) => run.then(() => 'resolved', () => 'rejected')

const cardIn = (store: ReturnType<typeof useBoardsStore>, id: string) => {
  for (const column of store.board!.columns) for (const c of [...column.cards, ...column.archived_cards]) if (c.id === id) return c
  throw new Error(`no card ${id}`)
}
const order = (store: ReturnType<typeof useBoardsStore>) => store.columns.map((c) => `${c.id}:${c.cards.map((x) => `${x.id}@${x.position}`).join(',')}`)
const withLabels = (labels: string[]) => boardDoc({ columns: boardDoc().columns.map((c) => ({ ...c, cards: c.cards.map((x) => (x.id === 'a1' ? { ...x, label_ids: labels } : x)) })) })

beforeEach(async () => {
  await signedInWithTeams()
  socket.current = fakeSocket()
  cache.current = memoryBoardCache()
  service = deferredService()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('frames', () => {
  it.each([
    { name: 'a document for a held board replaces it', frame: { board_id: 'b1', board: boardDoc({ name: 'Renamed' }) }, held: true, name_: 'Renamed', shown: 'b1', listed: ['b1', 'b2'] },
    { name: 'no document for the shown board forgets it', frame: { board_id: 'b1', board: null }, held: true, name_: null, shown: '', listed: ['b2'] },
    { name: 'no document for a board never loaded still drops its list item', frame: { board_id: 'b1' }, held: false, name_: null, shown: '', listed: ['b2'] },
    { name: 'a document for a board not held is ignored', frame: { board_id: 'b1', board: boardDoc() }, held: false, name_: null, shown: 'b1', listed: ['b1', 'b2'] },
    { name: 'a frame without a board id is ignored', frame: { board_id: 7, board: null }, held: true, name_: 'Roadmap', shown: 'b1', listed: ['b1', 'b2'] },
  ])('board_changed: $name', async ({ frame, held, name_, shown, listed }) => {
    const store = held ? await loaded() : useBoardsStore()
    store.show('b1')
    store.list = [item('b1'), item('b2')]
    cache.current!.docs.set('b1', boardDoc())
    store.subscribe(() => 't1')
    socket.current!.receive('board_changed', frame)
    expect([store.board?.name ?? null, store.boardId, store.list.map((i) => i.id)]).toEqual([name_, shown, listed])
    if (!frame.board && typeof frame.board_id === 'string') expect(cache.current!.docs.has('b1')).toBe(false)
  })

  it.each([
    { done: 3, total: 10, expected: { done: 3, total: 10 } },
    { done: 10, total: 10, expected: null },
  ])('import progress $done of $total', async ({ done, total, expected }) => {
    const store = await loaded()
    store.subscribe(() => 't1')
    socket.current!.receive('board_import_progress', { board_id: 'b1', done, total })
    socket.current!.receive('board_import_progress', { board_id: 'other', done: 1, total: 2 })
    expect(store.board!.import_progress).toEqual(expected)
    expect(Object.keys(store.boards)).toEqual(['b1'])
  })

  it('a document that changes one card keeps every other column and card object', async () => {
    const store = await loaded()
    const before = store.board!
    store.subscribe(() => 't1')
    const next = boardDoc()
    next.columns[1].cards[0].title = 'Changed'
    socket.current!.receive('board_changed', { board_id: 'b1', board: next })
    const after = store.board!
    expect(after.columns[0]).toBe(before.columns[0])
    expect(after.labels).toBe(before.labels)
    expect(after.columns[1]).not.toBe(before.columns[1])
    expect(after.columns[1].cards[0].title).toBe('Changed')
  })
})

describe('loading', () => {
  it('shows the cached document first, then the answer; a late cached one is ignored', async () => {
    cache.current!.docs.set('b1', boardDoc({ name: 'Cached' }))
    const store = useBoardsStore()
    store.show('b1')
    const loading = store.load('t1', 'b1')
    await settle()
    expect([store.board?.name, store.ready, store.loading]).toEqual(['Cached', true, true])
    await service.answer('GET', B, { board: boardDoc({ name: 'Fresh' }) })
    await loading
    expect([store.board?.name, store.loading]).toEqual(['Fresh', false])

    store.reset()
    cache.current!.holdReads()
    store.show('b1')
    const again = store.load('t1', 'b1')
    await service.answer('GET', B, { board: boardDoc({ name: 'Network' }) })
    await again
    cache.current!.releaseReads()
    await settle()
    expect(store.board?.name).toBe('Network')
  })

  it.each([
    { name: '404 forgets the board everywhere', status: 404, error: '', held: false },
    { name: 'another failure is shown', status: 500, error: 'Broken', held: true },
  ])('a failed load: $name', async ({ status, error, held }) => {
    const store = useBoardsStore()
    store.list = [item('b1')]
    store.show('b1')
    const loading = store.load('t1', 'b1')
    await service.answer('GET', B, { error: 'Broken' }, status)
    await loading
    expect(['b1' in store.boards, store.error, store.list.length === 1]).toEqual([held, error, held])
  })

  it('a list answer for a team that is no longer the list team is dropped', async () => {
    const store = useBoardsStore()
    const first = store.loadList('t1')
    const second = store.loadList('t2')
    await service.answer('GET', '/teams/t2/boards', { boards: [item('x2', { team_id: 't2' })] })
    await service.answer('GET', '/teams/t1/boards', { boards: [item('x1')] })
    await Promise.all([first, second])
    expect([store.list.map((i) => i.id), store.listReady, cache.current!.lists.has('t1')]).toEqual([['x2'], true, false])
  })

  it('a board answer that comes after a team switch is not kept', async () => {
    const store = useBoardsStore()
    const loading = store.load('t1', 'b1')
    useWorkspacesStore().currentId = 't2'
    store.reset()
    await service.answer('GET', B, { board: boardDoc() })
    await loading
    expect(store.boards).toEqual({})
  })
})

describe('optimistic changes', () => {
  it('starring: two clicks in flight, the first fails: the second click stays', async () => {
    const store = useBoardsStore()
    store.list = [item('b1')]
    const star = settled(store.setStarred('t1', 'b1', true))
    const unstar = settled(store.setStarred('t1', 'b1', false))
    await service.offline('PUT', `${B}/star`)
    expect(await star).toBe('rejected')
    expect(store.list[0].starred_at).toBeNull()
    await service.answer('DELETE', `${B}/star`, { starred_at: null })
    expect(await unstar).toBe('resolved')
    expect(store.list[0].starred_at).toBeNull()
  })

  it('starring that fails alone puts the earlier star back', async () => {
    const store = useBoardsStore()
    store.list = [item('b1', { starred_at: '2026-01-05T00:00:00Z' })]
    const unstar = settled(store.setStarred('t1', 'b1', false))
    expect(store.list[0].starred_at).toBeNull()
    await service.answer('DELETE', `${B}/star`, { error: 'No' }, 500)
    expect(await unstar).toBe('rejected')
    expect(store.list[0].starred_at).toBe('2026-01-05T00:00:00Z')
  })

  // Each step: a click (labels chosen) or the answer of the oldest waiting request.
  type Step = { click: string[] } | { answer: 'ok' | 'fail' }
  it.each<{ name: string; steps: Step[]; sent: string[][]; shown: string[]; rejects: boolean; reload: boolean }>([
    {
      name: 'three quick clicks send the first, then only the newest',
      steps: [{ click: ['l1'] }, { click: ['l1', 'l2'] }, { click: ['l1', 'l2', 'l3'] }, { answer: 'ok' }, { answer: 'ok' }],
      sent: [['l1'], ['l1', 'l2', 'l3']],
      shown: ['l1', 'l2', 'l3'],
      rejects: false,
      reload: false,
    },
    {
      name: 'a superseded failure is not reported',
      steps: [{ click: ['l1'] }, { click: ['l2'] }, { answer: 'fail' }, { answer: 'ok' }],
      sent: [['l1'], ['l2']],
      shown: ['l2'],
      rejects: false,
      reload: false,
    },
    {
      name: 'the last request failing restores the last confirmed labels, never a click still in flight',
      steps: [{ click: ['l1'] }, { click: ['l2'] }, { click: ['l3'] }, { answer: 'fail' }, { answer: 'fail' }],
      sent: [['l1'], ['l3']],
      shown: [],
      rejects: true,
      reload: true,
    },
    {
      name: 'after a success the next failure goes back to the value the service took',
      steps: [{ click: ['l1'] }, { click: ['l2'] }, { answer: 'ok' }, { answer: 'fail' }],
      sent: [['l1'], ['l2']],
      shown: ['l1'],
      rejects: true,
      reload: true,
    },
  ])('labels: $name', async ({ steps, sent, shown, rejects, reload }) => {
    const store = await loaded()
    const path = `${B}/cards/a1`
    const runs: Array<Promise<string>> = []
    for (const step of steps) {
      if ('click' in step) runs.push(settled(store.setCardLabels('t1', 'b1', 'a1', step.click)))
      else if (step.answer === 'ok') {
        const body = service.bodies('PATCH', path).at(-1) as { label_ids: string[] }
        await service.answer('PATCH', path, { board: withLabels(body.label_ids) })
      } else await service.answer('PATCH', path, { error: 'No' }, 500)
      await settle()
    }
    const outcome = await Promise.all(runs)
    expect(service.bodies('PATCH', path).map((b) => b.label_ids)).toEqual(sent)
    expect(cardIn(store, 'a1').label_ids).toEqual(shown)
    expect(outcome.includes('rejected')).toBe(rejects)
    expect(service.waiting()).toEqual(reload ? [`GET ${B}`] : [])
  })

  it('a label click in flight is shown over a newer document but never cached as the service\'s', async () => {
    const store = await loaded()
    const run = store.setCardLabels('t1', 'b1', 'a1', ['l2'])
    store.subscribe(() => 't1')
    socket.current!.receive('board_changed', { board_id: 'b1', board: boardDoc({ name: 'Other change' }) })
    expect(cardIn(store, 'a1').label_ids).toEqual(['l2'])
    const cached = cache.current!.docs.get('b1') as Board
    expect([cached.name, cached.columns[0].cards[0].label_ids]).toEqual(['Other change', []])
    await service.answer('PATCH', `${B}/cards/a1`, { board: withLabels(['l2']) })
    await run
  })

  it('assignees are built from the card and the loaded members', async () => {
    const store = await loaded()
    store.members = { b1: [{ user_id: 'u2', display_name: 'Dara', avatar_url: null }] }
    const run = store.setCardAssignees('t1', 'b1', 'a1', ['u2', 'u9'])
    expect(cardIn(store, 'a1').assignees.map((a) => a.display_name)).toEqual(['Dara', ''])
    await service.answer('PATCH', `${B}/cards/a1`, { board: boardDoc() })
    await run
    expect(service.bodies('PATCH', `${B}/cards/a1`)).toEqual([{ assignee_ids: ['u2', 'u9'] }])
  })

  it('a failed title change after a newer document does not overwrite it', async () => {
    const store = await loaded()
    const rename = settled(store.updateCard('t1', 'b1', 'a1', { title: 'Mine' }))
    expect(cardIn(store, 'a1').title).toBe('Mine')
    store.subscribe(() => 't1')
    const newer = boardDoc()
    newer.columns[0].cards[0].title = 'Theirs'
    socket.current!.receive('board_changed', { board_id: 'b1', board: newer })
    await service.answer('PATCH', `${B}/cards/a1`, { error: 'No' }, 500)
    expect(await rename).toBe('rejected')
    expect(cardIn(store, 'a1').title).toBe('Theirs')
  })

  it('a failed title change alone goes back to the old title', async () => {
    const store = await loaded()
    const rename = settled(store.updateCard('t1', 'b1', 'a1', { title: 'Mine' }))
    await service.offline('PATCH', `${B}/cards/a1`)
    expect(await rename).toBe('rejected')
    expect(cardIn(store, 'a1').title).toBe('A1')
  })
})

describe('moves', () => {
  const ORDER = `${B}/cards/order`

  it.each([
    { name: 'within a column', move: { cardId: 'a2', toColumnId: 'a', cardIds: ['a2', 'a1'] }, puts: [{ column_id: 'a', card_ids: ['a2', 'a1'] }], after: ['a:a2@0,a1@1', 'b:b1@0'] },
    {
      name: 'to the end of another column, both orders, renumbered',
      move: { cardId: 'a1', toColumnId: 'b', cardIds: ['b1', 'a1'] },
      puts: [{ column_id: 'b', card_ids: ['b1', 'a1'] }, { column_id: 'a', card_ids: ['a2'] }],
      after: ['a:a2@0', 'b:b1@0,a1@1'],
    },
    { name: 'an archived card does nothing', move: { cardId: 'ax', toColumnId: 'b', cardIds: ['ax', 'b1'] }, puts: [], after: ['a:a1@0,a2@1', 'b:b1@0'] },
  ])('$name', async ({ move, puts, after }) => {
    const store = await loaded()
    const moving = settled(store.moveCard('t1', 'b1', move))
    expect(order(store)).toEqual(after)
    for (let i = 0; i < puts.length; i++) {
      await settle()
      await service.answer('PUT', ORDER, null, 204)
    }
    expect(await moving).toBe('resolved')
    expect(service.bodies('PUT', ORDER)).toEqual(puts)
    expect(order(store)).toEqual(after)
    if (puts.length) expect((cache.current!.docs.get('b1') as Board).columns.map((c) => c.cards.map((x) => x.id))).toEqual(after.map((c) => c.split(':')[1].split(',').map((x) => x.split('@')[0])))
  })

  it('a half-failed move reloads the board instead of restoring the old columns', async () => {
    const store = await loaded()
    const moving = settled(store.moveCard('t1', 'b1', { cardId: 'a1', toColumnId: 'b', cardIds: ['b1', 'a1'] }))
    await service.answer('PUT', ORDER, null, 204)
    await settle()
    await service.answer('PUT', ORDER, { error: 'No' }, 500)
    expect(await moving).toBe('rejected')
    expect(order(store)).toEqual(['a:a2@0', 'b:b1@0,a1@1'])
    const served = boardDoc()
    served.columns = [{ ...served.columns[0], cards: [card('a1', 'a', 0), card('a2', 'a', 1)] }, { ...served.columns[1], cards: [card('b1', 'b', 0), card('a1', 'b', 1)] }]
    await service.answer('GET', B, { board: served })
    await settle()
    expect(order(store)).toEqual(['a:a1@0,a2@1', 'b:b1@0,a1@1'])
  })

  it.each([
    { name: 'a failed move alone restores the columns', frame: false, after: ['a:a1@0,a2@1', 'b:b1@0'], reload: false },
    { name: 'a failed move after a board_changed keeps the newer board and reloads', frame: true, after: ['a:a2@0', 'b:b1@0'], reload: true },
  ])('$name', async ({ frame, after, reload }) => {
    const store = await loaded()
    store.subscribe(() => 't1')
    const moving = settled(store.moveCard('t1', 'b1', { cardId: 'a1', toColumnId: 'b', cardIds: ['a1', 'b1'] }))
    if (frame) {
      const newer = boardDoc()
      newer.columns[0].cards = [card('a2', 'a', 0)]
      socket.current!.receive('board_changed', { board_id: 'b1', board: newer })
    }
    await service.answer('PUT', ORDER, { error: 'No' }, 500)
    expect(await moving).toBe('rejected')
    expect(order(store)).toEqual(after)
    expect(service.waiting().includes(`GET ${B}`)).toBe(reload)
  })

  it.each([
    { name: 'fails alone: the old order comes back', frame: false, after: ['a', 'b'] },
    { name: 'fails after a board_changed: the newer columns stay', frame: true, after: ['b', 'a'] },
  ])('column order $name', async ({ frame, after }) => {
    const store = await loaded()
    store.subscribe(() => 't1')
    const reorder = settled(store.reorderColumns('t1', 'b1', ['b', 'a']))
    expect(store.columns.map((c) => c.id)).toEqual(['b', 'a'])
    if (frame) {
      const newer = boardDoc()
      newer.columns = [newer.columns[1], newer.columns[0]]
      socket.current!.receive('board_changed', { board_id: 'b1', board: newer })
    }
    await service.answer('PUT', `${B}/columns/order`, { error: 'No' }, 500)
    expect(await reorder).toBe('rejected')
    expect(store.columns.map((c) => c.id)).toEqual(after)
  })
})

describe('board operations', () => {
  it('creating and importing apply the board and refresh the list in the background', async () => {
    const store = useBoardsStore()
    const created = store.createBoard('t1', 'Plans')
    await service.answer('POST', '/teams/t1/boards', { board: boardDoc({ id: 'b9', name: 'Plans' }) })
    expect(await created).toBe('b9')
    expect(service.waiting()).toEqual(['GET /teams/t1/boards'])
    const imported = store.importTrello('t1', new Blob(['{}'], { type: 'application/json' }))
    await settle()
    const form = service.calls.at(-1)!.body as FormData
    expect((form.get('file') as File).name).toBe('trello.json')
    await service.answer('POST', '/teams/t1/boards/import/trello', { board: boardDoc({ id: 'b8' }) })
    expect(await imported).toBe('b8')
    expect(Object.keys(store.boards).sort()).toEqual(['b8', 'b9'])
  })

  it('deleting the shown board forgets it', async () => {
    const store = await loaded()
    store.list = [item('b1')]
    const deleting = store.deleteBoard('t1', 'b1')
    await service.answer('DELETE', B, null, 204)
    await deleting
    expect([store.boardId, store.list, 'b1' in store.boards, cache.current!.docs.has('b1')]).toEqual(['', [], false, false])
  })

  it('removing a library photo clears it from every loaded board and list item', async () => {
    const photo = { id: 'p1', url: 'https://s/p1', name: 'p', size: 1, mime_type: 'image/jpeg', thumbnail_url: null, blur_hash: null }
    const store = await loaded(boardDoc({ background_image: photo }))
    store.list = [item('b1', { background_image: photo }), item('b2')]
    store.backgrounds = [photo]
    const removing = store.deleteBackground('t1', 'p1')
    await service.answer('DELETE', '/teams/t1/board-backgrounds/p1', null, 204)
    await removing
    expect([store.board!.background_image, store.list[0].background_image, store.backgrounds]).toEqual([null, null, []])
    expect((cache.current!.docs.get('b1') as Board).background_image).toBeNull()
  })
})
