import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { mount, type VueWrapper } from '@vue/test-utils'
import { createMemoryHistory, createRouter, type Router } from 'vue-router'
import { getActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { rememberBoardOrigin } from '@/router/addresses'
import { useAuthStore } from '@/stores/auth'
import { useBoardNotificationsStore } from '@/stores/boardNotifications'
import { boardDoc, card } from '@/stores/boards/testing/boardFixture'
import { useWorkspacesStore } from '@/stores/workspaces'
import { fakeService, fakeSocket, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { dialogConfirm } from '../testing/screenMount'
import { settle } from '../testing/screenHarness'
import BoardDetailView from './BoardDetailView.vue'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('@/stores/testing/teamStoreFixture').fakeSocket> | null }))
const copied = vi.hoisted(() => ({ texts: [] as string[] }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
}))
vi.mock('@/services/cache/boardCache', () => import('@/stores/boards/testing/noBoardCache'))
vi.mock('@/stores/boards/boardMedia', () => ({ boardPrefetch: async () => undefined, uploadBackgroundPhoto: async () => ({}) }))
vi.mock('@/utils/text/clipboardAccess', () => ({ copyText: async (text: string) => (copied.texts.push(text), true) }))

const tr = (key: string, values: Record<string, unknown> = {}) => createAppI18n().global.t(key, values)
const BOARD = '/teams/t1/boards/b1'

let service: ReturnType<typeof fakeService>
let router: Router
let wrapper: VueWrapper

async function mountView(path = '/board/b1', doc = boardDoc(), mixins: object[] = []) {
  service.answer(BOARD, { board: doc })
  router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/board', component: { render: () => null } },
      { path: '/board/:boardId', component: BoardDetailView },
      { path: '/:rest(.*)*', component: { render: () => null } },
    ],
  })
  await router.push(path)
  wrapper = mount(BoardDetailView, { global: { plugins: [getActivePinia()!, router, createAppI18n()], mixins, stubs: { transition: false, 'transition-group': false } }, attachTo: document.body })
  await settle()
}

const byTest = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)
const allByTest = (id: string) => [...document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`)]
const openCard = () => byTest('board-detail')?.dataset.openCard ?? ''
const columnNames = () => allByTest('board-column-name').map((e) => e.textContent?.trim())
const column = (index: number) => wrapper.findAllComponents({ name: 'BoardColumn' })[index]
async function click(el: HTMLElement | null) {
  el!.click()
  await settle()
}
async function openMenu(index: number) {
  column(index).vm.$emit('menu', byTest('board-column-menu')!)
  await settle()
}

beforeEach(async () => {
  await signedInWithTeams()
  useAuthStore().token = 'token'
  socket.current = fakeSocket()
  service = fakeService()
  toast.visible = false
  toast.message = ''
  copied.texts = []
  rememberBoardOrigin('')
  // The desktop window: wide, a fine pointer, and no motion so zoom steps land at once.
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: true, media: query, addEventListener: () => undefined, removeEventListener: () => undefined }))
})

afterEach(() => {
  wrapper?.unmount()
  document.body.innerHTML = ''
  vi.unstubAllGlobals()
})

describe('board screen', () => {
  it('draws the board: header, columns with their counts and cards, and the trailing composer', async () => {
    await mountView()
    expect(byTest('board-detail')?.querySelector('h1')?.textContent).toBe('Roadmap')
    expect(columnNames()).toEqual(['Column a', 'Column b'])
    expect(allByTest('board-column-count').map((e) => e.textContent)).toEqual(['2', '1'])
    expect(allByTest('board-card-title').map((e) => e.textContent)).toEqual(['A1', 'A2', 'B1'])
    expect(byTest('board-add-column')).not.toBeNull()
  })

  it.each([
    ['an existing card with a comment', '/board/b1?card=a2&comment=m1', 'a2', [{ card_id: 'a2' }]],
    ['an archived card', '/board/b1?card=ax', 'ax', [{ card_id: 'ax' }]],
    ['a card the board does not hold', '/board/b1?card=zz', '', []],
  ])('the query naming %s opens it as told and is cleared', async (_, path, opened, reads) => {
    useBoardNotificationsStore().unreadCount = 2
    service.answer('/teams/t1/board-notifications/read', { unread_count: 1 }, 200, 'POST')
    await mountView(path)
    expect(openCard()).toBe(opened)
    expect(router.currentRoute.value.fullPath).toBe('/board/b1')
    expect(service.bodies('/teams/t1/board-notifications/read', 'POST')).toEqual(reads)
  })

  it('another member renaming one card renders that card and its column again, nothing else', async () => {
    const rendered: string[] = []
    const countRenders = {
      updated(this: { $options: { __name?: string }; $props: Record<string, { id: string }> }) {
        const name = this.$options.__name
        if (name === 'BoardCard') rendered.push(`card ${this.$props.card.id}`)
        if (name === 'BoardColumn') rendered.push(`column ${this.$props.column.id}`)
      },
    }
    await mountView('/board/b1', boardDoc(), [countRenders])
    const next = boardDoc({ updated_at: '2026-01-03T00:00:00Z' })
    next.columns[0].cards[1].title = 'A2 renamed'
    socket.current!.receive('board_changed', { board_id: 'b1', board: next })
    await settle()
    expect(allByTest('board-card-title').map((e) => e.textContent)).toEqual(['A1', 'A2 renamed', 'B1'])
    expect(rendered.sort()).toEqual(['card a2', 'column a'])
  })

  it('shows the empty state and adds the first column from its button through the name sheet', async () => {
    await mountView('/board/b1', boardDoc({ columns: [] }))
    expect(byTest('board-empty')?.textContent).toContain(tr('board.empty'))
    await click(byTest('board-empty-new-column'))
    service.answer(`${BOARD}/columns`, { board: boardDoc() }, 200, 'POST')
    wrapper.findComponent({ name: 'BoardColumnSheet' }).vm.$emit('submit', 'Ideas')
    await settle()
    expect(service.bodies(`${BOARD}/columns`, 'POST')).toEqual([{ name: 'Ideas' }])
    expect(columnNames()).toEqual(['Column a', 'Column b'])
  })

  it('shows the load error when there is no document', async () => {
    service.answer(BOARD, { error: 'Board storage is down' }, 500)
    router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/board/:boardId', component: BoardDetailView }] })
    await router.push('/board/b1')
    wrapper = mount(BoardDetailView, { global: { plugins: [getActivePinia()!, router, createAppI18n()] }, attachTo: document.body })
    await settle()
    expect(byTest('board-error')?.textContent).toBeTruthy()
    expect(byTest('board-strip')).toBeNull()
  })

  describe('column events', () => {
    it('open-card opens the card and marks its notifications read', async () => {
      useBoardNotificationsStore().unreadCount = 1
      service.answer('/teams/t1/board-notifications/read', { unread_count: 0 }, 200, 'POST')
      await mountView()
      column(1).vm.$emit('open-card', 'b1')
      await settle()
      expect(openCard()).toBe('b1')
      expect(service.bodies('/teams/t1/board-notifications/read', 'POST')).toEqual([{ card_id: 'b1' }])
    })

    it('open-source goes to the message the card came from', async () => {
      const source = { message_id: 'm7', channel_id: 'ch1', thread_root_id: null, sender_name: 'Dara', content: 'hi' }
      const doc = boardDoc()
      doc.columns[0].cards[0] = card('a1', 'a', 0, { source })
      await mountView('/board/b1', doc)
      expect(byTest('board-card-source')?.textContent).toContain('Dara')
      column(0).vm.$emit('open-source', 'a1')
      await settle()
      expect(router.currentRoute.value.fullPath).toBe('/chats/ch1?message=m7')
    })

    it('a new card from a column composer is added; a full column says so', async () => {
      await mountView()
      service.answer(`${BOARD}/columns/b/cards`, { board: boardDoc() }, 200, 'POST')
      const create = column(1).props('onCreateCard') as (c: string, title: string) => Promise<boolean>
      expect(await create('b', 'Write tests')).toBe(true)
      service.answer(`${BOARD}/columns/b/cards`, { error: 'full', code: 'card_limit' }, 409, 'POST')
      expect(await create('b', 'One more')).toBe(false)
      await settle()
      expect(service.bodies(`${BOARD}/columns/b/cards`, 'POST')).toEqual([{ title: 'Write tests' }, { title: 'One more' }])
      expect(toast.message).toBe(tr('board.cardLimit'))
    })

    it('grab-column under a coarse pointer lifts the column off the strip into the ghost', async () => {
      await mountView()
      const press = new MouseEvent('pointerdown', { clientX: 10, clientY: 10 }) as PointerEvent
      column(0).vm.$emit('grab-column', { event: press, element: document.querySelector('[data-board-column]'), immediate: true })
      await settle()
      expect(columnNames()).toEqual(['Column b', 'Column a'])
      expect(byTest('board-drag-ghost')?.textContent).toContain('Column a')
    })

    it('grab-card arms a drag that a 6 px move starts, leaving the card out of its column', async () => {
      await mountView()
      const at = (type: string, x: number) => Object.assign(new MouseEvent(type, { clientX: x, clientY: 10, bubbles: true }), { pointerId: 1, pointerType: 'mouse' }) as PointerEvent
      const element = document.querySelector<HTMLElement>('[data-card-id="a1"]')!
      column(0).vm.$emit('grab-card', { cardId: 'a1', event: at('pointerdown', 10), element })
      await settle()
      byTest('board-strip')!.dispatchEvent(at('pointermove', 16))
      await settle()
      expect(allByTest('board-card-title').filter((e) => !e.closest('[data-testid="board-drag-ghost"]')).map((e) => e.textContent)).toEqual(['A2', 'B1'])
      expect(byTest('board-drag-ghost')?.textContent).toContain('A1')
    })
  })

  describe('column menu', () => {
    it.each([
      [0, ['board-column-rename', 'board-column-right', 'board-column-copy', 'board-column-archive-cards', 'board-column-archive']],
      [1, ['board-column-rename', 'board-column-left', 'board-column-copy', 'board-column-archive-cards', 'board-column-archive']],
    ])('column %s offers its own moves', async (index, items) => {
      await mountView()
      await openMenu(index)
      expect([...byTest('board-column-actions')!.querySelectorAll('[role=menuitem]')].map((e) => e.getAttribute('data-testid'))).toEqual(items)
    })

    it('a column without cards offers neither copying nor archiving its cards', async () => {
      await mountView('/board/b1', boardDoc({ columns: [{ id: 'e', name: 'Empty', cards: [], archived_cards: [] }] }))
      await openMenu(0)
      expect([...byTest('board-column-actions')!.querySelectorAll('[role=menuitem]')].map((e) => e.getAttribute('data-testid'))).toEqual([
        'board-column-rename',
        'board-column-archive',
      ])
    })

    it('moving right sends the whole new order', async () => {
      await mountView()
      service.answer(`${BOARD}/columns/order`, null, 204, 'PUT')
      await openMenu(0)
      await click(byTest('board-column-right'))
      expect(service.bodies(`${BOARD}/columns/order`, 'PUT')).toEqual([{ column_ids: ['b', 'a'] }])
      expect(columnNames()).toEqual(['Column b', 'Column a'])
    })

    it('renames through the name sheet', async () => {
      await mountView()
      await openMenu(1)
      await click(byTest('board-column-rename'))
      expect((byTest('board-name-input') as HTMLInputElement).value).toBe('Column b')
      service.answer(`${BOARD}/columns/b`, { error: 'nope' }, 500, 'PATCH')
      wrapper.findComponent({ name: 'BoardColumnSheet' }).vm.$emit('submit', 'Done')
      await settle()
      expect(service.bodies(`${BOARD}/columns/b`, 'PATCH')).toEqual([{ name: 'Done' }])
      expect(toast.message).toBe('nope')
      expect(byTest('board-name-sheet')).toBeNull()
    })

    it('copies the column as a list', async () => {
      const doc = boardDoc()
      doc.columns[0].cards[1] = card('a2', 'a', 1, { description: 'one\ntwo' })
      await mountView('/board/b1', doc)
      await openMenu(0)
      await click(byTest('board-column-copy'))
      expect(copied.texts).toEqual(['- A1\n- A2\n  one\n  two'])
      expect(toast.message).toBe(tr('board.columnCopied'))
    })

    it.each([
      ['board-column-archive-cards', 'POST', `${BOARD}/columns/a/cards/archive`, null, ''],
      ['board-column-archive', 'PATCH', `${BOARD}/columns/a`, { archived: true }, 'board.columnArchived'],
    ])('%s asks first, then sends', async (item, method, path, body, done) => {
      await mountView()
      service.answer(path, method === 'POST' ? null : { board: boardDoc() }, method === 'POST' ? 204 : 200, method)
      await openMenu(0)
      await click(byTest(item))
      expect(service.bodies(path, method)).toEqual([])
      await click(dialogConfirm())
      expect(service.calls.filter((c) => c.method === method && c.path === path)).toHaveLength(1)
      if (body) expect(service.bodies(path, method)).toEqual([body])
      if (done) expect(toast.message).toBe(tr(done))
    })
  })

  describe('strip', () => {
    it('a double-click past the columns opens a composer there whose columns land one after another', async () => {
      await mountView()
      service.answer(`${BOARD}/columns`, { board: boardDoc() }, 200, 'POST')
      byTest('board-strip')!.dispatchEvent(new MouseEvent('dblclick', { clientX: 900, bubbles: true }))
      await settle()
      const inline = wrapper.findAllComponents({ name: 'BoardColumnComposer' }).find((c) => c.props('startOpen'))!
      const submit = inline.props('onSubmit') as (name: string) => Promise<boolean>
      await submit('Review')
      await submit('Shipped')
      expect(service.bodies(`${BOARD}/columns`, 'POST')).toEqual([{ name: 'Review', position: 2 }, { name: 'Shipped', position: 3 }])
      inline.vm.$emit('close')
      await settle()
      expect(wrapper.findAllComponents({ name: 'BoardColumnComposer' }).map((c) => c.props('startOpen'))).toEqual([false])
    })

    it('zooms by the buttons and by Ctrl with = - and 0', async () => {
      await mountView()
      const level = () => byTest('board-zoom-level')?.textContent?.trim()
      await click(byTest('board-zoom-out'))
      expect(level()).toBe('90%')
      for (const [key, shown] of [['=', '100%'], ['+', '110%'], ['-', '100%'], ['-', '90%'], ['0', '100%']]) {
        window.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true }))
        await settle()
        expect(level()).toBe(shown)
      }
      window.dispatchEvent(new KeyboardEvent('keydown', { key: '=', ctrlKey: true, altKey: true }))
      await settle()
      expect(level()).toBe('100%')
    })
  })

  describe('board menu and archive', () => {
    const archivedBoard = () =>
      boardDoc({ archived_columns: [{ id: 'z', name: 'Ideas', cards: [], archived_cards: [], archived_at: '2026-01-03T00:00:00Z' }] })

    it('the menu counts archived cards and columns and opens the archive', async () => {
      await mountView('/board/b1', archivedBoard())
      expect(wrapper.findComponent({ name: 'BoardActionsMenu' }).props('archivedCount')).toBe(2)
      wrapper.findComponent({ name: 'BoardActionsMenu' }).vm.$emit('archived')
      await settle()
      expect(allByTest('board-archived-card').map((e) => e.dataset.cardId)).toEqual(['ax'])
    })

    it('a deleted board leaves for where it was opened from', async () => {
      rememberBoardOrigin('/board')
      await mountView()
      wrapper.findComponent({ name: 'BoardActionsMenu' }).vm.$emit('deleted', 'b1')
      await settle()
      expect(router.currentRoute.value.fullPath).toBe('/board')
    })

    it.each<[string, () => void, () => void]>([
      ['open-card', () => undefined, () => expect([openCard(), byTest('board-archive-sheet')]).toEqual(['ax', null])],
      ['restore', () => service.answer(`${BOARD}/cards/ax`, { error: 'full' }, 409, 'PATCH'), () => expect(toast.message).toBe(tr('board.restoreFull'))],
      ['restore-column', () => service.answer(`${BOARD}/columns/z`, { board: boardDoc() }, 200, 'PATCH'), () => expect(service.bodies(`${BOARD}/columns/z`, 'PATCH')).toEqual([{ archived: false }])],
    ])('%s from the archive', async (event, prepare, check) => {
      await mountView('/board/b1', archivedBoard())
      wrapper.findComponent({ name: 'BoardActionsMenu' }).vm.$emit('archived')
      await settle()
      prepare()
      wrapper.findComponent({ name: 'BoardArchiveSheet' }).vm.$emit(event, event === 'restore-column' ? 'z' : 'ax')
      await settle()
      check()
    })

    it.each([
      ['delete', 'ax', `${BOARD}/cards/ax`],
      ['delete-column', 'z', `${BOARD}/columns/z`],
    ])('%s from the archive asks, then deletes', async (event, id, path) => {
      await mountView('/board/b1', archivedBoard())
      service.answer(path, null, 204, 'DELETE')
      wrapper.findComponent({ name: 'BoardArchiveSheet' }).vm.$emit(event, id)
      await settle()
      expect(service.calls.filter((c) => c.method === 'DELETE')).toHaveLength(0)
      await click(dialogConfirm())
      expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual([path])
    })
  })

  describe('leaving', () => {
    it('a team switch returns to where the board was opened from', async () => {
      rememberBoardOrigin('/board')
      await mountView()
      useWorkspacesStore().currentId = 't2'
      await settle()
      expect(router.currentRoute.value.fullPath).toBe('/board')
    })

    it('a board removed by the service returns to where it was opened from', async () => {
      rememberBoardOrigin('/board')
      await mountView()
      socket.current!.receive('board_changed', { board_id: 'b1', board: null })
      await settle()
      expect(router.currentRoute.value.fullPath).toBe('/board')
    })

    it('the card sheet shows the open card, and its events save, move, archive, restore, delete and open the source', async () => {
      const source = { message_id: 'm7', channel_id: 'ch1', thread_root_id: null, sender_name: 'Dara', content: 'hi' }
      const doc = boardDoc()
      doc.columns[0].cards[0] = card('a1', 'a', 0, { source })
      await mountView('/board/b1?card=a1', doc)
      const sheet = () => wrapper.findComponent({ name: 'BoardCardSheet' })
      expect([sheet().props('modelValue'), (sheet().props('card') as { id: string }).id, sheet().props('boardId')]).toEqual([true, 'a1', 'b1'])
      service.answer(`${BOARD}/cards/a1`, { board: doc }, 200, 'PATCH')
      service.answer(`${BOARD}/cards/order`, { board: doc }, 200, 'PUT')
      const done = vi.fn()
      sheet().vm.$emit('save', { title: 'Renamed' }, done)
      await settle()
      sheet().vm.$emit('move', 1)
      await settle()
      sheet().vm.$emit('archive')
      await settle()
      sheet().vm.$emit('restore')
      await settle()
      expect(done.mock.calls).toEqual([[true]])
      expect(service.bodies(`${BOARD}/cards/a1`, 'PATCH')).toEqual([{ title: 'Renamed' }, { archived: true }, { archived: false }])
      expect(service.bodies(`${BOARD}/cards/order`, 'PUT')).toEqual([{ column_id: 'a', card_ids: ['a2', 'a1'] }])
      sheet().vm.$emit('delete')
      await settle()
      expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain(tr('board.deleteCardForeverConfirm'))
      sheet().vm.$emit('open-source')
      await settle()
      expect(router.currentRoute.value.fullPath).toBe('/chats/ch1?message=m7')
    })

    it('a card deleted elsewhere closes its sheet', async () => {
      await mountView('/board/b1?card=b1')
      expect(openCard()).toBe('b1')
      socket.current!.receive('board_changed', { board_id: 'b1', board: boardDoc({ columns: [boardDoc().columns[0]] }) })
      await settle()
      expect(openCard()).toBe('')
    })
  })
})

