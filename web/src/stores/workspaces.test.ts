import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { enqueueOutbox, listOutbox } from '@/services/socket/outbox'
import { connectSocket, disconnectSocket, dropSocketQueue, sendOrQueue } from '@/services/socket/teamSocket'
import { FakeWebSocket } from '@/services/socket/testing/fakeWebSocket'
import { teamKeys } from '@/services/storage/storageKeys'
import { wipeTeam } from '@/services/cache/cacheWipes'
import { currentCacheTeam } from '@/services/cache/cacheLifecycle'
import { useAuthStore } from './auth'
import { useChannelsStore } from './channels'
import { channel, fakeService, ME, signedInWithTeams } from './testing/teamStoreFixture'
import { useWorkspacesStore } from './workspaces'

vi.mock('@/services/session/pageReload', () => ({ reloadAtRoot: vi.fn() }))
vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined) }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  dropSocketQueue: vi.fn(),
}))

const team = (id: string, name = id.toUpperCase()) => ({ id, name, role: 'member', nickname: 'Me', unread: 1 })

let service: ReturnType<typeof fakeService>

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  vi.mocked(wipeTeam).mockClear()
  vi.mocked(dropSocketQueue).mockClear()
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('loading the teams', () => {
  it('an empty list ends the session with "removed"', async () => {
    service.answer('/teams', { teams: [] })
    await expect(useWorkspacesStore().load()).rejects.toThrow('Unauthorized')
    expect(await getPref('sessionEndReason')).toBe('removed')
  })

  it.each([
    { name: 'no team list', body: { error: 'glitch' } },
    { name: 'a list that is not an array', body: { teams: 'none' } },
    { name: 'a list of broken records', body: { teams: [{ name: 'no id' }, 4] } },
    { name: 'no object at all', body: null },
  ])('$name is a passing failure: the session and the list stay', async ({ body }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    service.answer('/teams', body)
    const workspaces = useWorkspacesStore()
    await expect(workspaces.load()).rejects.toThrow()
    expect(await getPref('sessionEndReason')).toBeNull()
    expect([workspaces.list.map((t) => t.id), workspaces.currentId]).toEqual([['t1', 't2'], 't1'])
  })

  it('a current team no longer listed is purged, the first team becomes current and its name is told once', async () => {
    for (const key of [...teamKeys('t1', ME), ...teamKeys('t2', ME)]) await setPref(key, 'x')
    await enqueueOutbox('t1', { type: 'send_message', payload: { temp_id: 'q' } })
    service.answer('/teams', { teams: [team('t2', 'Two'), team('t3')] })
    const workspaces = useWorkspacesStore()
    useChannelsStore().channels = [channel('old')]
    await workspaces.load()
    expect(wipeTeam).toHaveBeenCalledWith('t1')
    expect(await listOutbox('t1')).toEqual([])
    for (const key of teamKeys('t1', ME)) expect(await getPref(key)).toBeNull()
    for (const key of teamKeys('t2', ME)) expect(await getPref(key)).toBe('x')
    expect(workspaces.currentId).toBe('t2')
    expect(useChannelsStore().channels).toEqual([])
    expect(workspaces.takeRemovedFrom()).toBe('One')
    expect(workspaces.takeRemovedFrom()).toBeNull()
  })

  it('without a current team the first one becomes current and is stored', async () => {
    useWorkspacesStore().currentId = ''
    service.answer('/teams', { teams: [team('t5'), team('t6')] })
    await useWorkspacesStore().load()
    expect(useWorkspacesStore().currentId).toBe('t5')
    expect(await getPref(`halvoren_current_team:${ME}`)).toBe('t5')
    expect(currentCacheTeam()).toBe('t5')
    expect(JSON.parse((await getPref(`halvoren_workspaces:${ME}`))!).map((t: { id: string }) => t.id)).toEqual(['t5', 't6'])
  })

  it("an answer for a user who signed out meanwhile changes nothing", async () => {
    service.answer('/teams', { teams: [] })
    service.hold('/teams')
    const loading = useWorkspacesStore().load()
    await new Promise((resolve) => setTimeout(resolve, 0))
    useAuthStore().user = { id: 'someone-else' }
    service.release('/teams')
    await loading
    expect(await getPref('sessionEndReason')).toBeNull()
    expect(useWorkspacesStore().list).toHaveLength(2)
  })
})

describe('switching and leaving', () => {
  it('ignores an empty id, the current team and a team not listed', async () => {
    const workspaces = useWorkspacesStore()
    for (const id of ['', 't1', 't9']) await workspaces.switchTo(id)
    expect(workspaces.currentId).toBe('t1')
    expect(dropSocketQueue).not.toHaveBeenCalled()
  })

  it('drops the in-memory frames, empties the team stores and stores the new team', async () => {
    useChannelsStore().channels = [channel('a')]
    await useWorkspacesStore().switchTo('t2')
    expect(dropSocketQueue).toHaveBeenCalled()
    expect(useChannelsStore().channels).toEqual([])
    expect(await getPref(`halvoren_current_team:${ME}`)).toBe('t2')
    expect(useWorkspacesStore().currentRole).toBe('admin')
  })

  it("a frame queued while the old team's socket was down stays in that team's outbox, never the new team's", async () => {
    vi.stubGlobal('WebSocket', FakeWebSocket)
    vi.spyOn(console, 'info').mockImplementation(() => undefined)
    const token = `h.${btoa(JSON.stringify({ exp: Math.floor(Date.now() / 1000) + 3600 })).replace(/=+$/, '')}.s`
    await setPref('token', token)
    connectSocket('t1', token)
    sendOrQueue({ type: 'send_message', payload: { temp_id: 'typed-before-switch' } })
    await useWorkspacesStore().switchTo('t2')
    disconnectSocket()
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect((await listOutbox('t1')).map((item) => item.payload.payload)).toEqual([{ temp_id: 'typed-before-switch' }])
    expect(await listOutbox('t2')).toEqual([])
  })

  it('leaving the current team moves to the first remaining one; leaving the last ends the session', async () => {
    const workspaces = useWorkspacesStore()
    await workspaces.leave('t1')
    expect([workspaces.currentId, workspaces.list.map((t) => t.id), workspaces.removedFrom]).toEqual(['t2', ['t2'], 'One'])
    expect(wipeTeam).toHaveBeenCalledWith('t1')
    await expect(workspaces.leave('t2', 'teamDeleted')).rejects.toThrow('Unauthorized')
    expect(await getPref('sessionEndReason')).toBe('teamDeleted')
  })

  it('deleting a team keeps its id while the request runs and clears it on a refusal', async () => {
    service.answer('/teams/t1', { error: 'The name does not match' }, 400, 'DELETE')
    const workspaces = useWorkspacesStore()
    const deleting = workspaces.deleteTeam('t1', 'Wrong')
    expect(workspaces.deletingId).toBe('t1')
    await expect(deleting).rejects.toThrow('The name does not match')
    expect(workspaces.deletingId).toBeNull()
    expect(service.bodies('/teams/t1', 'DELETE')).toEqual([{ confirm_name: 'Wrong' }])
  })
})

describe('the current team record', () => {
  it('derives names, roles and the unread count of the other teams', () => {
    const workspaces = useWorkspacesStore()
    workspaces.list = [{ ...team('t1'), unread: 4 }, { ...team('t2'), unread: undefined }, { ...team('t3'), unread: 2 }]
    workspaces.noteUnread('t2')
    workspaces.noteUnread('t9')
    expect([workspaces.currentName, workspaces.otherUnread, workspaces.hasMultiple]).toEqual(['T1', 3, true])
    workspaces.currentId = ''
    expect([workspaces.current, workspaces.currentName, workspaces.currentRole]).toEqual([null, '', 'member'])
  })

  it('patches the role and nickname of the current team and stores the list', async () => {
    const workspaces = useWorkspacesStore()
    workspaces.setCurrentRole('admin')
    workspaces.setCurrentNickname('Boss')
    expect(useAuthStore().isTeamAdmin).toBe(true)
    await new Promise((resolve) => setTimeout(resolve, 0))
    const stored = JSON.parse((await getPref(`halvoren_workspaces:${ME}`))!)
    expect(stored[0]).toMatchObject({ id: 't1', role: 'admin', nickname: 'Boss' })
  })

  it('restores the stored list and team and merges the legacy outbox into it', async () => {
    await setPref(`halvoren_workspaces:${ME}`, JSON.stringify([team('t7'), { broken: true }]))
    await setPref(`halvoren_current_team:${ME}`, 't7')
    await setPref('halvoren_queue_v3', JSON.stringify([{ id: 'x', payload: { type: 'send_message', payload: { temp_id: 'old' } } }]))
    const workspaces = useWorkspacesStore()
    await workspaces.restore()
    expect([workspaces.list.map((t) => t.id), workspaces.currentId]).toEqual([['t7'], 't7'])
    expect((await listOutbox('t7')).map((item) => item.payload.payload)).toEqual([{ temp_id: 'old' }])
  })
})
