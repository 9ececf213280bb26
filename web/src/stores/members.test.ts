import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useMembersStore } from './members'
import { fakeService, fakeSocket, settle, signedInWithTeams } from './testing/teamStoreFixture'
import { useWorkspacesStore } from './workspaces'

vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: () => () => undefined,
  dropSocketQueue: () => undefined,
}))

let service: ReturnType<typeof fakeService>
const person = (id: string, role = 'member', display_name = id) => ({ id, display_name, avatar_url: null, role, is_active: true })
const enrolment = { display_name: 'Dara', provisioning_url: 'otpauth://totp/x?secret=S', backup_codes: ['1111', '2222'] }

beforeEach(async () => {
  await signedInWithTeams()
  fakeSocket()
  service = fakeService()
})

afterEach(() => vi.restoreAllMocks())

describe('loading the member list', () => {
  // The account tab beside a member's page loads the list too: the page's own load must still see it.
  it('two loads of one team at once share one request, and the first sees the list when it returns', async () => {
    service.answer('/teams/t1/members', { members: [person('u', 'admin')] })
    const gets = () => service.callsTo('/teams/t1/members').filter((c) => c.method === 'GET').length
    const members = useMembersStore()
    service.hold('/teams/t1/members')
    const first = members.load('t1')
    await vi.waitFor(() => expect(gets()).toBe(1))
    service.hold('/teams/t1/members')
    const second = members.load('t1')
    await settle()
    // The first answer lands while the second asking is still out.
    service.release('/teams/t1/members', 'GET', 1)
    await first
    expect(members.byId('u')).toMatchObject({ id: 'u', role: 'admin' })
    service.release('/teams/t1/members')
    await second
    expect(gets()).toBe(1)
  })

  it('a load of another team is not shared: the newer team wins', async () => {
    service.answer('/teams/t1/members', { members: [person('u')] })
    service.answer('/teams/t2/members', { members: [person('v')] })
    const members = useMembersStore()
    service.hold('/teams/t1/members')
    const first = members.load('t1')
    await useWorkspacesStore().switchTo('t2')
    await members.load('t2')
    service.release('/teams/t1/members')
    await first
    expect(members.members).toEqual([person('v')])
  })
})

// The same person is a member of both teams: ids are global, roles and names are per team.
describe('a change that answers after a team switch', () => {
  const cases = [
    { name: 'role', method: 'PATCH', path: '/teams/t1/members/u', answer: { display_name: 'Old name', role: 'admin' }, run: () => useMembersStore().setRole('t1', 'u', 'admin') },
    { name: 'nickname', method: 'PUT', path: '/teams/t1/members/u/nickname', answer: { display_name: 'Old name' }, run: () => useMembersStore().setNickname('t1', 'u', 'Old name') },
    { name: 'removal', method: 'DELETE', path: '/teams/t1/members/u', answer: null, run: () => useMembersStore().remove('t1', 'u') },
    { name: 'added member', method: 'POST', path: '/teams/t1/members', answer: enrolment, run: () => useMembersStore().add('t1', '', 'Dara', '+85510000009') },
    { name: 'authenticator reset', method: 'POST', path: '/teams/t1/members/u/reset-totp', answer: enrolment, run: () => useMembersStore().resetTotp('t1', 'u') },
  ]

  it.each(cases)('a late $name answer leaves the new team alone', async ({ method, path, answer, run }) => {
    service.answer('/teams/t1/members', { members: [person('u', 'member', 'In one')] })
    service.answer('/teams/t2/members', { members: [person('u', 'member', 'In two'), person('v')] })
    service.answer(path, answer, 200, method)
    const members = useMembersStore()
    await members.load('t1')
    service.hold(path, method)
    const running = run()
    await settle()
    await useWorkspacesStore().switchTo('t2')
    await members.load('t2')
    service.release(path, method)
    await running
    await settle()
    expect(members.members).toEqual([person('u', 'member', 'In two'), person('v')])
    expect(service.callsTo('/teams/t1/members').filter((c) => c.method === 'GET')).toHaveLength(1)
  })

  it.each(cases)('an on-time $name answer is applied', async ({ method, path, answer, run }) => {
    service.answer('/teams/t1/members', { members: [person('u', 'member', 'In one')] })
    service.answer(path, answer, 200, method)
    const members = useMembersStore()
    await members.load('t1')
    service.answer('/teams/t1/members', { members: [person('u', 'admin', 'Old name'), person('n')] })
    await run()
    expect(members.members).not.toEqual([person('u', 'member', 'In one')])
  })
})

describe('the pending enrolment', () => {
  it.each([
    { name: 'a team switch', end: () => useWorkspacesStore().switchTo('t2') },
    { name: 'a reset (sign-out)', end: async () => useMembersStore().reset() },
  ])('is cleared by $name and never written to the preferences', async ({ end }) => {
    const members = useMembersStore()
    const stored = vi.spyOn(Storage.prototype, 'setItem')
    members.pendingQr = { displayName: 'Dara', url: enrolment.provisioning_url, backupCodes: enrolment.backup_codes }
    await end()
    expect(members.pendingQr).toBeNull()
    expect(stored.mock.calls.flat().join(' ')).not.toContain('otpauth')
  })
})
