// The signed-in user and the session tokens; signing in, and the two ways out (sign-out and purge).
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiGet, apiPost } from '@/services/api'
import { closeCache, openCache } from '@/services/cache/cacheLifecycle'
import { wipeAll } from '@/services/cache/cacheWipes'
import { setReportUser } from '@/services/platform/analytics'
import { clearRedirect } from '@/services/session'
import { discardPending, disconnectSocket, dropSocketQueue, stopReconnecting } from '@/services/socket/teamSocket'
import { getPref, parseStoredRecord, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { wipeForSignOut } from '@/services/storage/userPrefs'
import { forgetChatOrigin, rememberBoardOrigin } from '@/router/addresses'
import { authPeers } from './authPeers'

export interface AuthUser {
  id?: string
  avatar_url?: string | null
  team_id?: string | null
  role?: string | null
  is_active?: boolean
  [key: string]: unknown
}

const ADMIN_ROLES = ['owner', 'admin']

function openUserCache(user: AuthUser | null): void {
  if (typeof user?.id !== 'string' || !user.id) return
  openCache(user.id).catch((error) => console.warn('[auth] cache open failed', String(error)))
}

async function step(what: string, run: () => unknown): Promise<void> {
  try {
    await run()
  } catch (error) {
    console.error(`[auth] ${what} failed`, error)
  }
}

export const useAuthStore = defineStore('auth', () => {
  const token = ref('')
  const refreshToken = ref('')
  const user = ref<AuthUser | null>(null)
  const loaded = ref(false)

  const isLoggedIn = computed(() => token.value !== '')
  const isTeamAdmin = computed(() => ADMIN_ROLES.includes(authPeers.currentWorkspaceRole() ?? ''))
  const canManageMembers = isTeamAdmin

  async function loadSession(): Promise<void> {
    const [storedToken, storedRefresh, storedUser] = await Promise.all([
      getPref(PREF.token),
      getPref(PREF.refreshToken),
      getPref(PREF.user),
    ])
    token.value = storedToken ?? ''
    refreshToken.value = storedRefresh ?? ''
    user.value = storedUser ? (parseStoredRecord(storedUser) as AuthUser) : null
    loaded.value = true
    openUserCache(user.value)
    await authPeers.restoreWorkspaces()
  }

  /** The in-memory state is set before the first wait, so the router sees a signed-in user at once. */
  async function setSession(nextToken: string, nextRefresh: string, nextUser: AuthUser): Promise<void> {
    token.value = nextToken
    refreshToken.value = nextRefresh
    user.value = nextUser
    await Promise.all([
      setPref(PREF.token, nextToken),
      setPref(PREF.refreshToken, nextRefresh),
      setPref(PREF.user, JSON.stringify(nextUser)),
    ])
    openUserCache(nextUser)
    await authPeers.restoreWorkspaces()
  }

  async function setToken(next: string): Promise<void> {
    token.value = next
    await setPref(PREF.token, next)
  }

  async function setAvatar(url: string | null): Promise<void> {
    if (!user.value || (user.value.avatar_url ?? null) === url) return
    user.value = { ...user.value, avatar_url: url }
    await setPref(PREF.user, JSON.stringify(user.value))
  }

  async function refreshAvatar(): Promise<void> {
    const team = authPeers.currentTeamId()
    if (!team) return
    try {
      const answer = await apiGet<{ avatar_url?: unknown } | null>(`/teams/${encodeURIComponent(team)}/profile`)
      await setAvatar(typeof answer?.avatar_url === 'string' ? answer.avatar_url : null)
    } catch {
      // The old picture stays until the next try.
    }
  }

  function resetStores(): void {
    authPeers.resetTeamStores()
    forgetChatOrigin()
    rememberBoardOrigin('')
  }

  function resetForWorkspaceSwitch(): void {
    dropSocketQueue()
    resetStores()
  }

  async function purgeLocalData(): Promise<void> {
    stopReconnecting()
    disconnectSocket()
    await step('outbox discard', discardPending)
    clearRedirect()
    await step('store reset', resetStores)
    await step('workspaces reset', () => authPeers.resetWorkspaces())
    await step('download removal', () => authPeers.deleteDownloads())
    await step('cache wipe', wipeAll)
    await step('cache close', closeCache)
    token.value = ''
    refreshToken.value = ''
    user.value = null
    setReportUser(null)
  }

  async function logout(): Promise<void> {
    // Sent first: it reads the stored token before the wipe removes it.
    apiPost('/auth/logout').catch(() => undefined)
    await purgeLocalData()
    await wipeForSignOut()
  }

  return {
    token,
    refreshToken,
    user,
    loaded,
    isLoggedIn,
    isTeamAdmin,
    canManageMembers,
    loadSession,
    setSession,
    setToken,
    setAvatar,
    refreshAvatar,
    resetForWorkspaceSwitch,
    purgeLocalData,
    logout,
  }
})
