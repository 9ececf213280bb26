import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { getActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { useAuthStore } from '@/stores/auth'
import { boardDoc } from '@/stores/boards/testing/boardFixture'
import { fakeService, fakeSocket, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import BoardsView from './BoardsView.vue'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('@/stores/testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
}))
vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, uploadBackgroundPhoto: async () => ({}) }))

const tr = (key: string) => createAppI18n().global.t(key)
const item = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  team_id: 't1',
  name: `Board ${id}`,
  created_by: 'me',
  updated_at: '2026-01-01T00:00:00Z',
  background_preset: null,
  background_image: null,
  starred_at: null,
  member_count: 1,
  column_count: 1,
  card_count: 2,
  ...fields,
})

let service: ReturnType<typeof fakeService>
let router: Router
let wrapper: VueWrapper

async function mountView(boards = [item('b1'), item('b2', { starred_at: '2026-01-03T00:00:00Z', created_by: 'someone' })]) {
  service.answer('/teams/t1/boards', { boards })
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/board', component: BoardsView },
      { path: '/board/:boardId', component: BoardsView },
      { path: '/:rest(.*)*', component: { render: () => null } },
    ],
  })
  await router.push('/board')
  wrapper = mount(BoardsView, { global: { plugins: [getActivePinia()!, router, createAppI18n()] }, attachTo: document.body })
  await flushPromises()
}

const inPage = (css: string) => document.body.querySelector<HTMLElement>(css)
const byTest = (id: string) => inPage(`[data-testid="${id}"]`)
const rows = () => [...document.body.querySelectorAll('[data-testid="board-row-name"]')].map((e) => e.textContent?.trim())

async function openCreate() {
  byTest('board-new')!.click()
  await flushPromises()
}

async function typeName(name: string) {
  const input = byTest('board-name-input') as HTMLInputElement
  input.value = name
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}

async function chooseImportFile(text: string) {
  const input = byTest('board-import-input') as HTMLInputElement
  const transfer = new DataTransfer()
  transfer.items.add(new File([text], 'board.json', { type: 'application/json' }))
  Object.defineProperty(input, 'files', { value: transfer.files, configurable: true })
  input.dispatchEvent(new Event('change'))
  await flushPromises()
}

beforeEach(async () => {
  await signedInWithTeams()
  useAuthStore().token = 'token'
  socket.current = fakeSocket()
  service = fakeService()
  toast.visible = false
  toast.message = ''
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('boards tab', () => {
  it('lists the team boards starred first and opens the one chosen', async () => {
    await mountView()
    expect(rows()).toEqual(['Board b2', 'Board b1'])
    expect(byTest('board-starred')).not.toBeNull()
    inPage('[data-board-id="b1"]')!.click()
    await flushPromises()
    expect(router.currentRoute.value.fullPath).toBe('/board/b1')
    expect(inPage('[data-board-id="b1"]')!.getAttribute('aria-current')).toBe('page')
  })

  it('shows the empty state when the team has no board', async () => {
    await mountView([])
    expect(byTest('board-list-empty')?.textContent).toContain(tr('board.noBoards'))
  })

  it('creates a board from the name sheet and opens it', async () => {
    await mountView()
    service.answer('/teams/t1/boards', { board: boardDoc({ id: 'b9', name: 'Plans' }) }, 200, 'POST')
    await openCreate()
    await typeName('  Plans  ')
    byTest('board-name-confirm')!.click()
    await flushPromises()
    expect(service.bodies('/teams/t1/boards', 'POST')).toEqual([{ name: 'Plans' }])
    expect(router.currentRoute.value.fullPath).toBe('/board/b9')
    expect(byTest('board-name-sheet')).toBeNull()
  })

  it('a refused board closes the sheet and says why', async () => {
    await mountView()
    service.answer('/teams/t1/boards', { error: 'Too many boards' }, 409, 'POST')
    await openCreate()
    await typeName('Plans')
    byTest('board-name-confirm')!.click()
    await flushPromises()
    expect([toast.message, byTest('board-name-sheet')]).toEqual(['Too many boards', null])
  })

  it.each([
    { name: 'an empty name', text: '', error: null, disabled: true },
    { name: 'only spaces', text: '    ', error: null, disabled: true },
    { name: '60 code points of astral characters', text: '😀'.repeat(60), error: null, disabled: false, count: '60/60' },
    { name: '61 code points are cut to 60 in the field', text: '😀'.repeat(61), error: null, disabled: false, count: '60/60' },
    { name: 'a name with markup stays text', text: '<b>x</b>', error: null, disabled: false, count: '8/60' },
  ])('the name field: $name', async ({ text, disabled, count }) => {
    await mountView()
    await openCreate()
    await typeName(text)
    expect((byTest('board-name-confirm') as HTMLButtonElement).disabled).toBe(disabled)
    if (count) expect(byTest('board-name-count')!.textContent).toBe(count)
  })

  it.each([
    { name: 'an export opens the new board', status: 200, body: { board: boardDoc({ id: 'b7' }) }, route: '/board/b7', toast: '' },
    { name: 'a file that is not an export is refused by name', status: 400, body: { error: 'This is not a Trello board export', code: 'not_trello' }, route: '/board', toast: tr('board.importNotTrello') },
    { name: 'a file too large shows the service text', status: 413, body: { error: 'The export file is larger than 20 MB' }, route: '/board', toast: 'The export file is larger than 20 MB' },
    { name: 'another failure without text falls back', status: 500, body: {}, route: '/board', toast: tr('board.importFailed') },
  ])('import: $name', async ({ status, body, route, toast: shown }) => {
    await mountView()
    service.answer('/teams/t1/boards/import/trello', body, status, 'POST')
    await openCreate()
    await chooseImportFile('{"name":"x","lists":[],"cards":[]}')
    expect(router.currentRoute.value.fullPath).toBe(route)
    expect(toast.visible ? toast.message : '').toBe(shown)
    expect((byTest('board-import') as HTMLButtonElement | null)?.disabled ?? false).toBe(false)
    const form = service.calls.find((c) => c.path === '/teams/t1/boards/import/trello')!.body as FormData
    expect((form.get('file') as File).name).toBe('trello.json')
  })

  it('closing the file chooser without a file leaves the sheet open and not busy', async () => {
    await mountView()
    await openCreate()
    const input = byTest('board-import-input') as HTMLInputElement
    const opened = vi.spyOn(input, 'click').mockImplementation(() => undefined)
    byTest('board-import')!.click()
    await flushPromises()
    expect([opened.mock.calls.length, (byTest('board-import') as HTMLButtonElement).disabled]).toEqual([1, true])
    input.dispatchEvent(new Event('cancel'))
    await flushPromises()
    expect([(byTest('board-import') as HTMLButtonElement).disabled, !!byTest('board-name-sheet')]).toEqual([false, true])
    expect(service.calls.filter((c) => c.method === 'POST')).toEqual([])
  })

  it('a right-click on a row opens its actions; starring from there stars it', async () => {
    await mountView()
    service.answer('/teams/t1/boards/b1/star', { starred_at: '2026-01-09T00:00:00Z' }, 200, 'PUT')
    inPage('[data-board-id="b1"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))
    await flushPromises()
    expect(byTest('board-actions')).not.toBeNull()
    byTest('board-action-star')!.click()
    await flushPromises()
    expect(rows()).toEqual(['Board b1', 'Board b2'])
  })

  it.each([
    { name: 'the owner', board: 'b1', shown: ['star', 'rename', 'background', 'members', 'delete'] },
    { name: 'another member', board: 'b2', shown: ['star', 'background', 'members'] },
  ])('the actions offered to $name', async ({ board, shown }) => {
    await mountView()
    inPage(`[data-board-id="${board}"]`)!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))
    await flushPromises()
    const items = [...document.body.querySelectorAll('[data-testid^="board-action-"]')].map((e) => e.getAttribute('data-testid')!.slice('board-action-'.length))
    expect(items).toEqual(shown)
  })

  it('renaming from the actions sends the name and shows it; deleting the open board leaves it', async () => {
    await mountView()
    await router.push('/board/b1')
    service.answer('/teams/t1/boards/b1', { board: boardDoc({ name: 'Renamed' }) }, 200, 'PATCH')
    service.answer('/teams/t1/boards/b1', null, 204, 'DELETE')
    const openActions = async () => {
      inPage('[data-board-id="b1"]')!.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }))
      await flushPromises()
    }
    await openActions()
    byTest('board-action-rename')!.click()
    await flushPromises()
    await typeName('Renamed')
    byTest('board-name-confirm')!.click()
    await flushPromises()
    expect(service.bodies('/teams/t1/boards/b1', 'PATCH')).toEqual([{ name: 'Renamed' }])
    await openActions()
    byTest('board-action-delete')!.click()
    await flushPromises()
    const confirm = [...document.body.querySelectorAll('button')].find((b) => b.textContent?.trim() === tr('delete'))!
    confirm.click()
    await flushPromises()
    expect([router.currentRoute.value.fullPath, rows()]).toEqual(['/board', ['Board b2']])
  })
})
