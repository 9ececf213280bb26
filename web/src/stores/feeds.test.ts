import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { useBoardNotificationsStore } from './boardNotifications'
import { useInboxStore } from './inbox'
import { fakeService, fakeSocket, ME, settle, signedInWithTeams } from './testing/teamStoreFixture'
import { useWorkspacesStore } from './workspaces'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  dropSocketQueue: () => undefined,
}))

let service: ReturnType<typeof fakeService>

const item = (n: number, fields: Record<string, unknown> = {}) => ({
  cursor_id: String(n),
  kind: 'mention',
  event_at: `2026-01-${String(30 - n).padStart(2, '0')}`,
  is_unread: true,
  channel_id: n % 2 ? 'odd' : 'even',
  channel_name: 'room',
  actor_id: 'a',
  actor_name: 'A',
  message_id: `m${n}`,
  ...fields,
})
const note = (n: number, fields: Record<string, unknown> = {}) => ({
  id: `n${n}`,
  card_id: n % 2 ? 'card-odd' : 'card-even',
  created_at: `2026-01-${String(30 - n).padStart(2, '0')}`,
  is_unread: true,
  kind: 'board_card_moved',
  ...fields,
})

beforeEach(async () => {
  await signedInWithTeams()
  socket.current = fakeSocket()
  service = fakeService()
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('inbox', () => {
  it('pages with before and before_id and drops items already held', async () => {
    service.answer('/teams/t1/mentions?limit=30', { items: [item(1), item(2)], has_more: true })
    service.answer(`/teams/t1/mentions?limit=30&before=${item(2).event_at}&before_id=2`, { items: [item(2), item(3)], has_more: false })
    const inbox = useInboxStore()
    await inbox.load()
    await inbox.loadMore()
    expect(inbox.items.map((i) => i.cursor_id)).toEqual(['1', '2', '3'])
    expect([inbox.hasMore, inbox.loaded, inbox.loading, inbox.loadingMore]).toEqual([false, true, false, false])
  })

  it('switching the filter empties the list and loads that kind; the kept page stays the "all" page', async () => {
    service.answer('/teams/t1/mentions?limit=30', { items: [item(1), item(2)], has_more: false })
    service.answer('/teams/t1/mentions?kind=reaction&limit=30', { items: [item(5, { kind: 'reaction' })], has_more: false })
    const inbox = useInboxStore()
    await inbox.load()
    await settle()
    service.hold('/teams/t1/mentions?kind=reaction&limit=30')
    const switching = inbox.setFilter('reaction')
    expect(inbox.items).toEqual([])
    service.release('/teams/t1/mentions?kind=reaction&limit=30')
    await switching
    expect(inbox.items.map((i) => i.cursor_id)).toEqual(['5'])
    await settle()
    expect(JSON.parse((await getPref(`halvoren_inbox:t1:${ME}`))!).map((i: { cursor_id: string }) => i.cursor_id)).toEqual(['1', '2'])
  })

  it('restores only cached items that pass the check, and only for the "all" filter', async () => {
    await setPref(`halvoren_inbox:t1:${ME}`, JSON.stringify([item(1), { ...item(2), kind: 'like' }, { ...item(3), is_unread: 'yes' }, { ...item(4), cursor_id: '' }]))
    const inbox = useInboxStore()
    await inbox.restoreOffline()
    expect(inbox.items.map((i) => i.cursor_id)).toEqual(['1'])
  })

  it('an answer after a team switch is dropped', async () => {
    service.answer('/teams/t1/mentions?limit=30', { items: [item(1)], has_more: true })
    service.hold('/teams/t1/mentions?limit=30')
    const inbox = useInboxStore()
    const loading = inbox.load()
    await settle()
    await useWorkspacesStore().switchTo('t2')
    service.release('/teams/t1/mentions?limit=30')
    await loading
    expect([inbox.items, inbox.hasMore, inbox.loaded]).toEqual([[], false, false])
    expect(await getPref(`halvoren_inbox:t1:${ME}`)).toBeNull()
  })

  it('reading a channel marks its items read in the list and in the kept page', async () => {
    service.answer('/teams/t1/mentions?limit=30', { items: [item(1), item(2)], has_more: false })
    const inbox = useInboxStore()
    await inbox.load()
    await inbox.markChannelRead('odd')
    expect(inbox.items.map((i) => i.is_unread)).toEqual([false, true])
    expect(JSON.parse((await getPref(`halvoren_inbox:t1:${ME}`))!).map((i: { is_unread: boolean }) => i.is_unread)).toEqual([false, true])
  })

  it('a failed foreground load shows the failure; a background one does not', async () => {
    service.answer('/teams/t1/mentions?limit=30', { error: 'Broken' }, 500)
    const inbox = useInboxStore()
    await inbox.load({ background: true })
    expect(inbox.error).toBe('')
    await inbox.load()
    expect(inbox.error).toBe('Broken')
  })
})

describe('board notifications', () => {
  it('loads, pages by created_at and id, and takes the count', async () => {
    service.answer('/teams/t1/board-notifications?limit=30', { items: [note(1), note(2)], has_more: true, unread_count: 5 })
    service.answer(`/teams/t1/board-notifications?limit=30&before=${note(2).created_at}&before_id=n2`, { items: [note(2), note(3)], has_more: false, unread_count: 4 })
    const boards = useBoardNotificationsStore()
    await boards.load()
    await boards.loadMore()
    expect([boards.items.map((i) => i.id), boards.unreadCount, boards.hasMore]).toEqual([['n1', 'n2', 'n3'], 4, false])
  })

  it.each([
    { name: 'one item', run: (s: ReturnType<typeof useBoardNotificationsStore>) => s.markRead('n1'), body: { ids: ['n1'] }, unread: [false, true, true] },
    { name: 'a card', run: (s: ReturnType<typeof useBoardNotificationsStore>) => s.markCardRead('card-odd'), body: { card_id: 'card-odd' }, unread: [false, true, false] },
    { name: 'everything', run: (s: ReturnType<typeof useBoardNotificationsStore>) => s.markAllRead(), body: {}, unread: [false, false, false] },
  ])('marks $name read and takes the count', async ({ run, body, unread }) => {
    service.answer('/teams/t1/board-notifications?limit=30', { items: [note(1), note(2), note(3)], has_more: false, unread_count: 3 })
    service.answer('/teams/t1/board-notifications/read', { unread_count: 1 }, 200, 'POST')
    const boards = useBoardNotificationsStore()
    await boards.load()
    await run(boards)
    expect(service.bodies('/teams/t1/board-notifications/read', 'POST')).toEqual([body])
    expect([boards.items.map((i) => i.is_unread), boards.unreadCount]).toEqual([unread, 1])
  })

  it('two items opened quickly are both shown read', async () => {
    service.answer('/teams/t1/board-notifications?limit=30', { items: [note(1), note(2), note(3)], has_more: false, unread_count: 3 })
    const boards = useBoardNotificationsStore()
    await boards.load()
    service.hold('/teams/t1/board-notifications/read', 'POST')
    service.answer('/teams/t1/board-notifications/read', { unread_count: 2 }, 200, 'POST')
    const first = boards.markRead('n1')
    await settle()
    service.answer('/teams/t1/board-notifications/read', { unread_count: 1 }, 200, 'POST')
    await boards.markRead('n2')
    service.release('/teams/t1/board-notifications/read', 'POST')
    await first
    expect([boards.items.map((i) => i.is_unread), boards.unreadCount]).toEqual([[false, false, true], 1])
  })

  it('a read mark answered after a team switch changes nothing of the new team', async () => {
    service.answer('/teams/t1/board-notifications?limit=30', { items: [note(1)], has_more: false, unread_count: 1 })
    const boards = useBoardNotificationsStore()
    await boards.load()
    service.hold('/teams/t1/board-notifications/read', 'POST')
    service.answer('/teams/t1/board-notifications/read', { unread_count: 0 }, 200, 'POST')
    const marking = boards.markRead('n1')
    await settle()
    useWorkspacesStore().currentId = 't2'
    service.release('/teams/t1/board-notifications/read', 'POST')
    await marking
    expect([boards.items.map((i) => i.is_unread), boards.unreadCount]).toEqual([[true], 1])
  })

  it('marking an item that is not held or already read asks nothing', async () => {
    const boards = useBoardNotificationsStore()
    boards.items = [note(1, { is_unread: false })]
    await boards.markRead('n1')
    await boards.markRead('n9')
    expect(service.calls).toEqual([])
  })

  it.each([
    { name: 'another user changes nothing', user: 'someone', loaded: true, paths: [] },
    { name: 'the user reloads a loaded feed', user: ME, loaded: true, paths: ['/teams/t1/board-notifications?limit=30'] },
    { name: 'the user refreshes the count of a feed not loaded', user: ME, loaded: false, paths: ['/teams/t1/board-notifications/unread_count'] },
  ])('a change frame for $name', async ({ user, loaded, paths }) => {
    service.answer('/teams/t1/board-notifications?limit=30', { items: [], has_more: false, unread_count: 0 })
    service.answer('/teams/t1/board-notifications/unread_count', { unread_count: 2 })
    const boards = useBoardNotificationsStore()
    boards.loaded = loaded
    boards.subscribe()
    socket.current!.receive('board_notifications_changed', { user_id: user })
    await settle()
    expect(service.calls.map((c) => c.path)).toEqual(paths)
  })
})
