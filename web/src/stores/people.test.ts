import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useBoardNotificationsStore } from './boardNotifications'
import { useMembersStore } from './members'
import { usePresenceStore } from './presence'
import { fakeService, fakeSocket, settle, signedInWithTeams } from './testing/teamStoreFixture'
import { useWorkspacesStore } from './workspaces'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  dropSocketQueue: () => undefined,
}))

let service: ReturnType<typeof fakeService>
const person = (id: string, role = 'member', display_name = id) => ({ id, display_name, avatar_url: null, role, is_active: true })

beforeEach(async () => {
  await signedInWithTeams()
  socket.current = fakeSocket()
  service = fakeService()
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('answers of the old team after a switch', () => {
  const cases = [
    {
      name: 'members',
      path: '/teams/t1/members',
      body: { members: [person('old')] },
      run: () => useMembersStore().load('t1').catch(() => undefined),
      read: () => useMembersStore().members,
      empty: [],
    },
    {
      name: 'roster',
      path: '/teams/t1/roster',
      body: { members: [person('old')] },
      run: () => useMembersStore().loadRoster('t1'),
      read: () => useMembersStore().roster,
      empty: [],
    },
    {
      name: 'presence',
      path: '/teams/t1/presence',
      body: { online: ['old'], last_seen: { gone: 'yesterday' } },
      run: () => usePresenceStore().load('t1'),
      read: () => [usePresenceStore().onlineIds, usePresenceStore().lastSeen],
      empty: [{}, {}],
    },
    {
      name: 'board count',
      path: '/teams/t1/board-notifications/unread_count',
      body: { unread_count: 7 },
      run: () => useBoardNotificationsStore().refreshCount(),
      read: () => useBoardNotificationsStore().unreadCount,
      empty: 0,
    },
  ]

  it.each(cases)('a late $name answer is dropped', async ({ path, body, run, read, empty }) => {
    service.answer(path, body)
    service.hold(path)
    const running = run()
    await settle()
    await useWorkspacesStore().switchTo('t2')
    service.release(path)
    await running
    await settle()
    expect(read()).toEqual(empty)
  })

  it.each(cases)('an on-time $name answer is taken', async ({ path, body, run, read, empty }) => {
    service.answer(path, body)
    await run()
    expect(read()).not.toEqual(empty)
  })
})

describe('members', () => {
  it('groups owners, admins and members by name and changes a member in both lists', async () => {
    service.answer('/teams/t1/members', { members: [person('b', 'admin', 'Bea'), person('o', 'owner'), person('a', 'admin', 'Al'), person('m')] })
    service.answer('/teams/t1/roster', { members: [person('a'), person('m')] })
    service.answer('/teams/t1/members/a', { role: 'member' }, 200, 'PATCH')
    const members = useMembersStore()
    await Promise.all([members.load('t1'), members.loadRoster('t1')])
    expect([members.owners, members.admins, members.regulars].map((g) => g.map((m) => m.id))).toEqual([['o'], ['a', 'b'], ['m']])
    await members.setRole('t1', 'a', 'member')
    members.setNameById('m', 'Max')
    members.removeById('o')
    expect(members.byId('a')!.role).toBe('member')
    expect([members.roster.map((m) => m.display_name), members.count, members.byId('o')]).toEqual([['a', 'Max'], 3, null])
  })

  it('a roster already held for the team is not asked again unless forced; a failure is logged', async () => {
    service.answer('/teams/t1/roster', { members: [person('a')] })
    const members = useMembersStore()
    await members.loadRoster('t1')
    await members.loadRoster('t1')
    expect(service.callsTo('/teams/t1/roster')).toHaveLength(1)
    service.answer('/teams/t1/roster', { error: 'down' }, 500)
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await members.loadRoster('t1', true)
    expect(warn).toHaveBeenCalledWith('[members] failed to load the roster', expect.anything())
    expect(members.roster.map((m) => m.id)).toEqual(['a'])
  })

  it('adding leaves out an empty name, loads the list again and answers the enrolment', async () => {
    const enrolment = { display_name: 'New', provisioning_url: 'otpauth://x', backup_codes: ['1'] }
    service.answer('/teams/t1/members', enrolment, 200, 'POST')
    service.answer('/teams/t1/members', { members: [person('new')] })
    const members = useMembersStore()
    expect(await members.add('t1', '', 'New', '+85510000009')).toEqual(enrolment)
    expect(service.bodies('/teams/t1/members', 'POST')).toEqual([{ nickname: 'New', phone: '+85510000009', role: 'member' }])
    expect(members.members.map((m) => m.id)).toEqual(['new'])
  })
})

describe('presence', () => {
  it.each([
    { name: 'online', payload: { user_id: 'a', online: true }, online: ['a', 'b'], seen: {} },
    { name: 'offline with a time', payload: { user_id: 'b', online: false, last_seen_at: 'now' }, online: [], seen: { a: 'then', b: 'now' } },
    { name: 'offline without a time', payload: { user_id: 'b', online: false }, online: [], seen: { a: 'then' } },
    { name: 'no user', payload: { online: true }, online: ['b'], seen: { a: 'then' } },
    { name: 'a text flag', payload: { user_id: 'a', online: 'yes' }, online: ['b'], seen: { a: 'then' } },
  ])('a frame $name', ({ payload, online, seen }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const presence = usePresenceStore()
    presence.onlineIds = { b: true }
    presence.lastSeen = { a: 'then' }
    presence.subscribe()
    socket.current!.receive('presence', payload)
    expect([Object.keys(presence.onlineIds).sort(), presence.lastSeen]).toEqual([online, seen])
  })

  it('a failed load shows nobody online', async () => {
    const presence = usePresenceStore()
    presence.onlineIds = { a: true }
    service.answer('/teams/t1/presence', { error: 'down' }, 500)
    await presence.load('t1')
    expect([presence.onlineIds, presence.isOnline('a'), presence.lastSeenAt('a')]).toEqual([{}, false, undefined])
  })
})
