// Catching up after a reconnect, a return to the window or a wake from sleep. One run at a time; a
// heavier call that arrives during a lighter run is kept as one follow-up run.

export const AWAY_FOR_FULL_MS = 60_000
export const CHANNEL_LIST_AGE_MS = 15 * 60_000
export const AVATAR_REFRESH_MS = 45 * 60_000

export interface RefreshOptions {
  awayMs?: number
  force?: boolean
}

export interface AppRefreshDeps {
  signedInTeam(): string | null
  refreshIfExpiring(): Promise<unknown>
  loadChannels(team: string): Promise<unknown>
  syncMissedMessages(channelReload: Promise<unknown> | null): Promise<unknown>
  retryFailedFiles(): unknown
  retryUnsentPlays(): unknown
  syncVoicePlays(): Promise<unknown>
  loadPresence(): Promise<unknown>
  loadWorkspaces(): Promise<unknown>
  refreshBoardCount(): Promise<unknown>
  refreshAvatar(): Promise<unknown>
  now?(): number
}

export interface AppRefresh {
  refreshApp(reason: string, options?: RefreshOptions): Promise<void>
  needsFullRefresh(awayMs: number): boolean
}

interface Run {
  full: boolean
  done: Promise<void>
}

export function createAppRefresh(deps: AppRefreshDeps): AppRefresh {
  const now = deps.now ?? (() => Date.now())
  let lastChannels = now()
  let lastAvatar = now()
  let running: Run | null = null
  let followUp: { reason: string; done: Promise<void> } | null = null

  function needsFullRefresh(awayMs: number): boolean {
    return awayMs >= AWAY_FOR_FULL_MS || now() - lastChannels >= CHANNEL_LIST_AGE_MS
  }

  async function reloadChannels(reason: string, team: string): Promise<void> {
    try {
      await deps.loadChannels(team)
      lastChannels = now()
    } catch (error) {
      console.warn(`[app-refresh] ${reason} list refresh failed`, error)
    }
  }

  async function catchUp(reason: string, full: boolean, team: string): Promise<void> {
    const reload = full ? reloadChannels(reason, team) : null
    try {
      await deps.syncMissedMessages(reload)
    } catch (error) {
      console.warn('[app-refresh] message sync failed', error)
    }
    await reload
    try {
      deps.retryFailedFiles()
      deps.retryUnsentPlays()
      await deps.syncVoicePlays()
    } catch (error) {
      console.warn('[app-refresh] voice play sync failed', error)
    }
  }

  async function run(reason: string, full: boolean): Promise<void> {
    if (!deps.signedInTeam()) return
    try {
      await deps.refreshIfExpiring()
    } catch (error) {
      console.warn('[app-refresh] token refresh failed', error)
    }
    const team = deps.signedInTeam()
    if (!team) return
    await catchUp(reason, full, team)
    if (!full) {
      // Presence was reset when the socket dropped; without this everyone shows offline until
      // their next presence frame.
      if (reason === 'reconnect') await deps.loadPresence().catch(() => undefined)
      return
    }
    const avatarDue = now() - lastAvatar >= AVATAR_REFRESH_MS
    await Promise.allSettled([
      deps.loadPresence(),
      deps.loadWorkspaces(),
      deps.refreshBoardCount(),
      avatarDue ? deps.refreshAvatar() : Promise.resolve(),
    ])
    if (avatarDue) lastAvatar = now()
  }

  function start(reason: string, full: boolean): Promise<void> {
    const done = run(reason, full).finally(() => {
      if (running?.done === done) running = null
    })
    running = { full, done }
    return done
  }

  function refreshApp(reason: string, options: RefreshOptions = {}): Promise<void> {
    const full = options.force === true || needsFullRefresh(options.awayMs ?? 0)
    // Between a run's end and its follow-up's start the follow-up already covers any call.
    if (!running) return followUp ? followUp.done : start(reason, full)
    if (!full || running.full) return running.done
    if (!followUp) {
      const queued: { reason: string; done: Promise<void> } = { reason, done: Promise.resolve() }
      queued.done = running.done.then(() => {
        followUp = null
        return start(queued.reason, true)
      })
      followUp = queued
    }
    return followUp.done
  }

  return { refreshApp, needsFullRefresh }
}
