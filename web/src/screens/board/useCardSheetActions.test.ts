import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { effectScope, nextTick } from 'vue'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { toast } from '@/components/shell/toast'
import { useAuthStore } from '@/stores/auth'
import { useBoardsStore } from '@/stores/boards/boards'
import { boardDoc } from '@/stores/boards/testing/boardFixture'
import { useChannelsStore } from '@/stores/channels'
import { fakeService, settle, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useCardSheetActions } from './useCardSheetActions'

vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, uploadBackgroundPhoto: async () => ({}) }))

const BOARD = '/teams/t1/boards/b1'
const t = (key: string) => `text:${key}`
let service: ReturnType<typeof fakeService>
let router: Router
let scope: ReturnType<typeof effectScope>

async function actions(open = 'a1') {
  service.answer(BOARD, { board: boardDoc() })
  const boards = useBoardsStore()
  boards.show('b1')
  await boards.load('t1', 'b1')
  router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:rest(.*)*', component: { render: () => null } }] })
  await router.push('/board/b1')
  scope = effectScope()
  const sheet = scope.run(() => useCardSheetActions({ team: () => 't1', boardId: () => 'b1', t, router }))!
  sheet.openCard(open)
  return sheet
}

beforeEach(async () => {
  await signedInWithTeams()
  useAuthStore().token = 'token'
  service = fakeService()
  toast.message = ''
})
afterEach(() => scope?.stop())

describe('card sheet actions', () => {
  it.each([
    ['accepted', 200, true, ''],
    ['refused', 500, false, 'text:board.cardUpdateFailed'],
  ])('save %s tells the sheet and toasts only a failure', async (_, status, ok, message) => {
    const sheet = await actions()
    service.answer(`${BOARD}/cards/a1`, status === 200 ? { board: boardDoc() } : {}, status, 'PATCH')
    const done = vi.fn()
    await sheet.save({ title: 'New title' }, done)
    expect(done).toHaveBeenCalledWith(ok)
    expect(service.bodies(`${BOARD}/cards/a1`, 'PATCH')).toEqual([{ title: 'New title' }])
    expect(toast.message).toBe(message)
  })

  it.each([
    ['a1', 1, [{ column_id: 'a', card_ids: ['a2', 'a1'] }]],
    ['a2', -1, [{ column_id: 'a', card_ids: ['a2', 'a1'] }]],
    ['a1', -1, []],
    ['b1', 1, []],
  ] as const)('moving %s by %s sends the column order it makes', async (cardId, delta, bodies) => {
    const sheet = await actions(cardId)
    service.answer(`${BOARD}/cards/order`, null, 204, 'PUT')
    await sheet.move(delta)
    expect(service.bodies(`${BOARD}/cards/order`, 'PUT')).toEqual(bodies)
  })

  it.each([
    ['archive', 'PATCH', `${BOARD}/cards/a1`, 200, 'text:board.cardArchived'],
    ['archive', 'PATCH', `${BOARD}/cards/a1`, 500, 'text:board.cardArchiveFailed'],
    ['restore', 'PATCH', `${BOARD}/cards/a1`, 409, 'text:board.restoreFull'],
    ['restore', 'PATCH', `${BOARD}/cards/a1`, 500, 'text:board.cardUpdateFailed'],
  ] as const)('%s answered %s toasts', async (action, method, path, status, message) => {
    const sheet = await actions()
    service.answer(path, status === 200 ? { board: boardDoc() } : {}, status, method)
    await sheet[action]()
    expect(toast.message).toBe(message)
  })

  it('deletes only after the confirmation, and the sheet closes with the card gone', async () => {
    const sheet = await actions('b1')
    sheet.askDelete()
    expect(sheet.deleting.value).toBe('b1')
    expect(service.calls.filter((c) => c.method === 'DELETE')).toHaveLength(0)
    service.answer(`${BOARD}/cards/b1`, null, 204, 'DELETE')
    service.answer(BOARD, { board: boardDoc({ columns: [boardDoc().columns[0]] }) })
    await sheet.confirmDelete()
    await settle()
    await nextTick()
    expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual([`${BOARD}/cards/b1`])
    expect([sheet.deleting.value, sheet.sheet.open]).toEqual(['', false])
  })

  it.each([
    ['a channel message', { channel_id: 'c1', message_id: 'm1', thread_root_id: null }, '/chats/c1?message=m1'],
    ['a reply in a thread', { channel_id: 'c1', message_id: 'm2', thread_root_id: 'm0' }, '/chat/thread/m0?channel=c1&message=m2'],
    ['a direct message', { channel_id: 'd1', message_id: 'm3', thread_root_id: null }, '/dm/d1?message=m3'],
  ])('open-source closes the sheet and opens %s', async (_, where, path) => {
    const sheet = await actions()
    useChannelsStore().byId = ((id: string) => (id === 'd1' ? { id, kind: 'direct' } : { id, kind: 'standard' })) as never
    const boards = useBoardsStore()
    const doc = boardDoc()
    doc.columns[0].cards[0] = { ...doc.columns[0].cards[0], source: { ...where, sender_name: 'Dara' } }
    boards.boards = { ...boards.boards, b1: { ...boards.boards.b1, board: doc } }
    sheet.openSource()
    await settle()
    expect(sheet.sheet.open).toBe(false)
    expect(router.currentRoute.value.fullPath).toBe(path)
  })
})
