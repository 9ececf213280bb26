import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { ref } from 'vue'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { installFakeFetch, jsonReply, textReply } from '@/services/api/testing/fakeFetch'
import { enqueueOutbox } from '@/services/socket/outbox'
import { connectSocket, socketStatus } from '@/services/socket/teamSocket'
import { rememberRedirect, takeRedirect } from '@/services/session'
import { FakeWebSocket } from '@/services/socket/testing/fakeWebSocket'
import { authPeers, plugAuthPeers } from './authPeers'
import { useAuthStore } from './auth'

vi.mock('@/services/session/pageReload', () => ({ reloadAtRoot: vi.fn() }))

const USER = { id: 'u1', avatar_url: null, team_id: 't1', role: 'member', is_active: true }

beforeEach(async () => {
  setActivePinia(createPinia())
  await clearPrefs()
  FakeWebSocket.instances = []
  vi.stubGlobal('WebSocket', FakeWebSocket)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('loading the stored session', () => {
  it.each([
    { name: 'a signed-in user', token: 'a', user: JSON.stringify(USER), loggedIn: true, expected: USER },
    { name: 'nobody', token: null, user: null, loggedIn: false, expected: null },
    { name: 'a damaged user record', token: 'a', user: '{"id":', loggedIn: true, expected: {} },
  ])('$name', async ({ token, user, loggedIn, expected }) => {
    if (token) await setPref('token', token)
    if (user) await setPref('user', user)
    const restore = vi.fn(async () => undefined)
    const unplug = plugAuthPeers({ restoreWorkspaces: restore }, 'restore-test')
    const auth = useAuthStore()
    await auth.loadSession()
    unplug()
    expect([auth.loaded, auth.isLoggedIn, auth.user]).toEqual([true, loggedIn, expected])
    expect(restore).toHaveBeenCalled()
  })
})

describe('signing out', () => {
  async function signedIn() {
    const auth = useAuthStore()
    await auth.setSession('access-1', 'refresh-1', USER)
    await setPref('theme', 'dark')
    await setPref('locale', 'km')
    await setPref('sidebar_collapsed', 'true')
    await enqueueOutbox('t1', { type: 'send_message', payload: { temp_id: 'x' } })
    return auth
  }

  it('logout tells the service with the current token and leaves only the kept preferences', async () => {
    const fake = installFakeFetch(() => textReply(204, ''))
    const auth = await signedIn()
    const reset = vi.fn()
    const unplug = plugAuthPeers({ resetTeamStores: reset }, 'reset-test')
    rememberRedirect('/inbox')
    await auth.logout()
    const [logout] = fake.callsTo('/auth/logout')
    expect(logout.headers.Authorization).toBe('Bearer access-1')
    expect([auth.token, auth.refreshToken, auth.user, auth.isLoggedIn]).toEqual(['', '', null, false])
    expect(reset).toHaveBeenCalled()
    unplug()
    expect(takeRedirect()).toBeNull()
    const kept = Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]))
    expect(kept).toEqual({ theme: 'dark', locale: 'km', notifications_enabled: 'true' })
  })

  it('a failing logout request does not stop the sign-out', async () => {
    installFakeFetch(() => new TypeError('offline'))
    const auth = await signedIn()
    await auth.logout()
    expect(await getPref('token')).toBeNull()
  })

  it('purge closes the socket for good and drops the stored outbox', async () => {
    installFakeFetch(() => jsonReply(200, {}))
    const auth = await signedIn()
    connectSocket('t1', 'access-1')
    await vi.waitFor(() => expect(FakeWebSocket.instances).toHaveLength(1))
    FakeWebSocket.last().accept()
    await auth.purgeLocalData()
    expect(FakeWebSocket.last().closedByClient).toBe(true)
    expect(socketStatus()).toBe('offline')
    expect(await getPref('halvoren_queue_v3:t1')).toBeNull()
  })
})

describe('profile picture', () => {
  it.each([
    { name: 'a new picture', answer: () => jsonReply(200, { avatar_url: 'https://x/a.png' }), avatar: 'https://x/a.png' },
    { name: 'no picture', answer: () => jsonReply(200, { avatar_url: null }), avatar: null },
    { name: 'a failure', answer: () => textReply(500, 'oops'), avatar: 'https://x/old.png' },
    { name: 'an answer that is not JSON', answer: () => textReply(200, '<html>'), avatar: 'https://x/old.png' },
  ])('refreshAvatar with $name', async ({ answer, avatar }) => {
    installFakeFetch(() => answer())
    const auth = useAuthStore()
    await auth.setSession('a', 'r', { ...USER, avatar_url: 'https://x/old.png' })
    const unplug = plugAuthPeers({ currentTeamId: () => 't1' })
    await auth.refreshAvatar()
    unplug()
    expect(auth.user?.avatar_url).toBe(avatar)
    expect(JSON.parse((await getPref('user'))!).avatar_url).toBe(avatar)
  })

  it.each([
    { role: 'owner', admin: true },
    { role: 'admin', admin: true },
    { role: 'member', admin: false },
    { role: null, admin: false },
  ])('role $role manages members: $admin', ({ role, admin }) => {
    const unplug = plugAuthPeers({ currentWorkspaceRole: () => role })
    expect(useAuthStore().canManageMembers).toBe(admin)
    unplug()
  })

  it('stays reactive when the workspace layer plugs in after the first read, and follows its role', () => {
    const auth = useAuthStore()
    expect(auth.isTeamAdmin).toBe(false)
    const role = ref('member')
    const unplug = plugAuthPeers({ currentWorkspaceRole: () => role.value }, 'workspaces-test')
    expect(auth.isTeamAdmin).toBe(false)
    role.value = 'owner'
    expect(auth.isTeamAdmin).toBe(true)
    unplug()
    expect(auth.isTeamAdmin).toBe(false)
  })
})

describe('layers plugged into sign-in and sign-out', () => {
  it('every layer resets, one failing layer does not stop the others, and a layer replaces only itself', () => {
    const calls: string[] = []
    const unplugs = [
      plugAuthPeers({ resetTeamStores: () => calls.push('channels-old') }, 'channels-test'),
      plugAuthPeers({ resetTeamStores: () => calls.push('channels') }, 'channels-test'),
      plugAuthPeers({ resetTeamStores: () => { throw new Error('broken') } }, 'broken-test'),
      plugAuthPeers({ resetTeamStores: () => calls.push('members') }, 'members-test'),
    ]
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    authPeers.resetTeamStores()
    unplugs.forEach((unplug) => unplug())
    expect(calls).toEqual(['channels', 'members'])
  })

  it('restoring waits for every layer', async () => {
    let done = 0
    const slow = () => new Promise<void>((resolve) => setTimeout(() => resolve(void done++), 5))
    const unplugs = [plugAuthPeers({ restoreWorkspaces: slow }), plugAuthPeers({ restoreWorkspaces: slow })]
    await authPeers.restoreWorkspaces()
    unplugs.forEach((unplug) => unplug())
    expect(done).toBe(2)
  })
})
