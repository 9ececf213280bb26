import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AVATAR_REFRESH_MS, CHANNEL_LIST_AGE_MS, createAppRefresh, type AppRefreshDeps } from './appRefresh'

function deferred() {
  let resolve!: () => void
  const promise = new Promise<void>((ok) => (resolve = ok))
  return { promise, resolve }
}

function harness(overrides: Partial<AppRefreshDeps> = {}) {
  let clock = 1_000_000
  const log: string[] = []
  const step = (name: string) => vi.fn(async () => void log.push(name))
  const deps: AppRefreshDeps = {
    signedInTeam: () => 't1',
    refreshIfExpiring: step('token'),
    loadChannels: step('channels'),
    syncMissedMessages: step('sync'),
    retryFailedFiles: vi.fn(() => void log.push('files')),
    retryUnsentPlays: vi.fn(() => void log.push('plays')),
    syncVoicePlays: step('voice'),
    loadPresence: step('presence'),
    loadWorkspaces: step('workspaces'),
    refreshBoardCount: step('boards'),
    refreshAvatar: step('avatar'),
    now: () => clock,
    ...overrides,
  }
  const refresh = createAppRefresh(deps)
  return { ...refresh, deps, log, advance: (ms: number) => (clock += ms) }
}

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

describe('refreshApp', () => {
  it.each([
    ['light: catch up only', {}, 0, ['token', 'sync', 'files', 'plays', 'voice']],
    ['away 59 999 ms is still light', { awayMs: 59_999 }, 0, ['token', 'sync', 'files', 'plays', 'voice']],
    ['away 60 s is full', { awayMs: 60_000 }, 0, ['token', 'channels', 'sync', 'files', 'plays', 'voice', 'presence', 'workspaces', 'boards']],
    ['forced is full', { force: true }, 0, ['token', 'channels', 'sync', 'files', 'plays', 'voice', 'presence', 'workspaces', 'boards']],
    ['a list older than 15 min is full', {}, CHANNEL_LIST_AGE_MS, ['token', 'channels', 'sync', 'files', 'plays', 'voice', 'presence', 'workspaces', 'boards']],
    ['the avatar after 45 min', { force: true }, AVATAR_REFRESH_MS, ['token', 'channels', 'sync', 'files', 'plays', 'voice', 'presence', 'workspaces', 'boards', 'avatar']],
  ])('%s', async (_name, options, elapsed, steps) => {
    const h = harness()
    h.advance(elapsed)
    await h.refreshApp('foreground', options)
    expect(h.log).toEqual(steps)
  })

  it('a light reconnect reloads presence, which the drop had reset', async () => {
    const h = harness()
    await h.refreshApp('reconnect', { force: false })
    expect(h.log).toEqual(['token', 'sync', 'files', 'plays', 'voice', 'presence'])
  })

  it('gives the message sync the running channel reload', async () => {
    const h = harness()
    await h.refreshApp('reconnect', { force: true })
    expect(vi.mocked(h.deps.syncMissedMessages).mock.calls[0][0]).toBeInstanceOf(Promise)
    await h.refreshApp('foreground')
    expect(vi.mocked(h.deps.syncMissedMessages).mock.calls[1][0]).toBeNull()
  })

  it('stops without a team, and when the token refresh signed the user out', async () => {
    let team: string | null = null
    const h = harness({ signedInTeam: () => team })
    await h.refreshApp('foreground', { force: true })
    expect(h.log).toEqual([])
    team = 't1'
    vi.mocked(h.deps.refreshIfExpiring).mockImplementation(async () => void (team = null))
    await h.refreshApp('foreground', { force: true })
    expect(h.log).toEqual([])
  })

  it('logs each failing step and goes on', async () => {
    const fail = (what: string) => vi.fn(async () => Promise.reject(new Error(what)))
    const h = harness({ refreshIfExpiring: fail('token'), loadChannels: fail('list'), syncMissedMessages: fail('sync'), syncVoicePlays: fail('voice'), loadPresence: fail('presence') })
    await h.refreshApp('reconnect', { force: true })
    expect(vi.mocked(console.warn).mock.calls.map((call) => call[0]).sort()).toEqual([
      '[app-refresh] message sync failed',
      '[app-refresh] reconnect list refresh failed',
      '[app-refresh] token refresh failed',
      '[app-refresh] voice play sync failed',
    ])
    expect(h.log).toEqual(['files', 'plays', 'workspaces', 'boards'])
  })

  it.each([
    ['a reloaded list is fresh again', vi.fn(async () => undefined), false],
    ['a failed reload leaves the list as old as it was', vi.fn(async () => Promise.reject(new Error('503'))), true],
  ])('%s', async (_name, loadChannels, full) => {
    const h = harness({ loadChannels })
    h.advance(CHANNEL_LIST_AGE_MS - 60_000)
    await h.refreshApp('foreground', { force: true })
    h.advance(60_000)
    expect(h.needsFullRefresh(0)).toBe(full)
  })

  it('a call while one runs gets the running one', async () => {
    const gate = deferred()
    const h = harness({ syncMissedMessages: vi.fn(() => gate.promise) })
    const first = h.refreshApp('foreground')
    const second = h.refreshApp('foreground')
    gate.resolve()
    await Promise.all([first, second])
    expect(h.deps.syncMissedMessages).toHaveBeenCalledTimes(1)
  })

  it('a forced call during a light run is queued as one follow-up, never swallowed', async () => {
    const gate = deferred()
    const sync = vi.fn().mockImplementationOnce(() => gate.promise).mockResolvedValue(undefined)
    const h = harness({ syncMissedMessages: sync })
    const light = h.refreshApp('foreground')
    const forced = h.refreshApp('reconnect', { force: true })
    const again = h.refreshApp('reconnect', { force: true })
    expect(again).toBe(forced)
    gate.resolve()
    await Promise.all([light, forced])
    expect(sync).toHaveBeenCalledTimes(2)
    expect(h.deps.loadChannels).toHaveBeenCalledTimes(1)
    expect(h.deps.loadWorkspaces).toHaveBeenCalledTimes(1)
    // Once both are done the next call starts a fresh run.
    await h.refreshApp('foreground')
    expect(sync).toHaveBeenCalledTimes(3)
  })

  it('a forced call during a full run rides along', async () => {
    const gate = deferred()
    const h = harness({ syncMissedMessages: vi.fn(() => gate.promise) })
    const full = h.refreshApp('foreground', { force: true })
    const forced = h.refreshApp('reconnect', { force: true })
    gate.resolve()
    await Promise.all([full, forced])
    expect(h.deps.loadChannels).toHaveBeenCalledTimes(1)
  })
})
