// The user's teams, the current one, and switching, leaving, losing and deleting a team.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiDelete, apiGet } from '@/services/api'
import { setCacheTeam } from '@/services/cache/cacheLifecycle'
import { wipeTeam } from '@/services/cache/cacheWipes'
import { endSession, type SessionEndReason } from '@/services/session'
import { clearOutbox, migrateLegacyOutbox } from '@/services/socket/outbox'
import { dropSocketQueue } from '@/services/socket/teamSocket'
import { parseStoredList } from '@/services/storage/keyValueStore'
import { storageKeys, teamKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { useAuthStore } from './auth'
import { plugAuthPeers } from './authPeers'
import { dropPref, readPref, signedInUserId, teamPath, writePref } from './storeSupport'
import { isTeam, teamsOfAnswer, unreadOf, type Team } from './teamRecords'
import { useUnreadStore } from './unread'

export const useWorkspacesStore = defineStore('workspaces', () => {
  const list = ref<Team[]>([])
  const currentId = ref('')
  const loaded = ref(false)
  const removedFrom = ref<string | null>(null)
  const deletingId = ref<string | null>(null)
  // A /teams answer belongs to the user who asked.
  const answers = createRequestGeneration(signedInUserId)

  const current = computed(() => list.value.find((t) => t.id === currentId.value) ?? null)
  const currentName = computed(() => current.value?.name ?? '')
  const currentRole = computed(() => {
    const role = current.value?.role ?? useAuthStore().user?.role
    return typeof role === 'string' ? role : ''
  })
  const currentNickname = computed(() => current.value?.nickname ?? '')
  const otherUnread = computed(() =>
    list.value.reduce((sum, t) => (t.id === currentId.value ? sum : sum + unreadOf(t)), 0),
  )
  const hasMultiple = computed(() => list.value.length > 1)

  const has = (id: string) => list.value.some((t) => t.id === id)

  async function makeCurrent(id: string): Promise<void> {
    currentId.value = id
    setCacheTeam(id)
    const user = signedInUserId()
    if (user) await writePref(storageKeys.currentTeam(user), id)
  }

  async function storeList(): Promise<void> {
    const user = signedInUserId()
    if (user) await writePref(storageKeys.workspaces(user), JSON.stringify(list.value))
  }

  async function restore(): Promise<void> {
    const user = signedInUserId()
    if (!user) return
    const [storedTeam, storedList] = await Promise.all([
      readPref(storageKeys.currentTeam(user)),
      readPref(storageKeys.workspaces(user)),
    ])
    if (signedInUserId() !== user) return
    const stored = parseStoredList(storedList)
    if (stored.length > 0) list.value = stored.filter(isTeam)
    const userTeam = useAuthStore().user?.team_id
    const team = storedTeam || (typeof userTeam === 'string' ? userTeam : '') || ''
    await makeCurrent(team)
    if (team) await migrateLegacyOutbox(team).catch((error) => console.warn('[workspaces] outbox merge failed', error))
  }

  async function load(): Promise<void> {
    const ticket = answers.beginLatest()
    const answer = await apiGet('/teams')
    if (!ticket.isCurrent()) return
    const teams = teamsOfAnswer(answer)
    // Only a real, empty list means the user lost every team; anything else is a passing failure.
    if (!teams) throw new Error('[workspaces] /teams answered without a team list')
    const lost = currentId.value && !teams.some((t) => t.id === currentId.value) ? current.value : null
    const lostId = currentId.value
    list.value = teams
    loaded.value = true
    await storeList()
    if (teams.length === 0) return endSession('removed')
    if (lostId && !teams.some((t) => t.id === lostId)) {
      await purge(lostId)
      await switchTo(teams[0].id)
      removedFrom.value = lost?.name ?? ''
    } else if (!currentId.value) {
      await makeCurrent(teams[0].id)
    }
  }

  async function switchTo(id: string): Promise<void> {
    if (!id || id === currentId.value || !has(id)) return
    // The old team's read positions go out under the old team before its stores are emptied.
    const flushing = useUnreadStore().flush()
    dropSocketQueue()
    const making = makeCurrent(id)
    useAuthStore().resetForWorkspaceSwitch()
    await Promise.all([making, flushing])
  }

  async function purge(id: string): Promise<void> {
    await wipeTeam(id).catch(() => undefined)
    const user = signedInUserId()
    await Promise.all([
      clearOutbox(id).catch(() => undefined),
      ...(user ? teamKeys(id, user).map((key) => dropPref(key)) : []),
    ])
  }

  async function leave(id: string, reason: SessionEndReason = 'removed'): Promise<void> {
    const name = list.value.find((t) => t.id === id)?.name ?? ''
    const remaining = list.value.filter((t) => t.id !== id)
    if (remaining.length === 0) return endSession(reason)
    const wasCurrent = id === currentId.value
    list.value = remaining
    await storeList()
    await purge(id)
    if (wasCurrent) await switchTo(remaining[0].id)
    removedFrom.value = name
  }

  async function deleteTeam(id: string, confirmName: string): Promise<unknown> {
    deletingId.value = id
    try {
      return await apiDelete(teamPath(id), { confirm_name: confirmName })
    } catch (error) {
      deletingId.value = null
      throw error
    }
  }

  function patchCurrent(field: 'role' | 'nickname', value: string): void {
    const team = current.value
    if (!team || team[field] === value) return
    list.value = list.value.map((t) => (t.id === team.id ? { ...t, [field]: value } : t))
    void storeList()
  }

  const setCurrentRole = (role: string) => patchCurrent('role', role)
  const setCurrentNickname = (name: string) => patchCurrent('nickname', name)

  function noteUnread(team: string): void {
    if (!has(team)) return
    list.value = list.value.map((t) => (t.id === team ? { ...t, unread: unreadOf(t) + 1 } : t))
  }

  function takeRemovedFrom(): string | null {
    const name = removedFrom.value
    removedFrom.value = null
    return name
  }

  function reset(): void {
    answers.invalidate()
    list.value = []
    currentId.value = ''
    loaded.value = false
    removedFrom.value = null
    deletingId.value = null
  }

  return {
    list,
    currentId,
    loaded,
    removedFrom,
    deletingId,
    current,
    currentName,
    currentRole,
    currentNickname,
    otherUnread,
    hasMultiple,
    has,
    restore,
    load,
    switchTo,
    leave,
    deleteTeam,
    setCurrentRole,
    setCurrentNickname,
    noteUnread,
    takeRemovedFrom,
    reset,
  }
})

plugAuthPeers(
  {
    restoreWorkspaces: () => useWorkspacesStore().restore(),
    resetWorkspaces: () => useWorkspacesStore().reset(),
    currentTeamId: () => useWorkspacesStore().currentId || null,
    currentWorkspaceRole: () => useWorkspacesStore().currentRole || null,
  },
  'workspaces',
)
