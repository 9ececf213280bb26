// The team's member list (administration) and its lighter roster (pickers), with the member
// operations of the service.
import { defineStore } from 'pinia'
import { computed, ref, shallowRef } from 'vue'
import { apiDelete, apiGet, apiPatch, apiPost, apiPut } from '@/services/api'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import { membersOfAnswer, membersWithRole, withField, type Enrolment, type EnrolmentAnswer, type Member } from './memberRecords'
import { isRecord, isText, loadErrorText, teamPath } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

const memberPath = (team: string, user: string) => `${teamPath(team)}/members/${encodeURIComponent(user)}`

export const useMembersStore = defineStore('members', () => {
  const members = shallowRef<Member[]>([])
  const roster = shallowRef<Member[]>([])
  /** The last roster fetch failed; the people search says so instead of "no one here". */
  const rosterFailed = ref(false)
  const loading = ref(false)
  const error = ref('')
  const pendingQr = ref<Enrolment | null>(null)
  let rosterTeam = ''
  const answers = createRequestGeneration(() => useWorkspacesStore().currentId)
  const rosterAnswers = createRequestGeneration(() => useWorkspacesStore().currentId)
  // Changes (role, name, removal, enrolment) answer for one team; user ids are global and roles are
  // per team, so an answer that lands after a team switch must not touch the new team's list.
  const changes = createRequestGeneration(() => useWorkspacesStore().currentId)
  const changeFor = (team: string) => {
    const ticket = changes.begin()
    return () => ticket.isCurrent() && ticket.scope === team
  }

  const owners = computed(() => membersWithRole(members.value, 'owner'))
  const admins = computed(() => membersWithRole(members.value, 'admin'))
  const regulars = computed(() => membersWithRole(members.value, 'member'))
  const count = computed(() => members.value.length)
  const index = computed(() => new Map(members.value.map((m) => [m.id, m])))
  const byId = (id: string) => index.value.get(id) ?? null

  // Screens side by side (the account tab and a member's page) ask for the same list at once: they
  // share one request, or the later asking would drop the answer the first one waits for.
  let running: { team: string; done: Promise<void> } | null = null

  /** `fresh` after a change: a list asked before it may not hold it yet. */
  function load(team: string, fresh = false): Promise<void> {
    if (!team) return Promise.resolve()
    if (!fresh && running?.team === team) return running.done
    const done = fetchList(team).finally(() => {
      if (running?.done === done) running = null
    })
    running = { team, done }
    return done
  }

  async function fetchList(team: string): Promise<void> {
    const ticket = answers.beginLatest()
    const current = () => ticket.isCurrent() && ticket.scope === team
    loading.value = true
    error.value = ''
    try {
      const answer = await apiGet(`${teamPath(team)}/members`)
      if (current()) members.value = membersOfAnswer(answer, '/members')
    } catch (failure) {
      if (current()) error.value = loadErrorText(failure)
      throw failure
    } finally {
      if (current()) loading.value = false
    }
  }

  async function loadRoster(team: string, force = false): Promise<void> {
    if (!team || (rosterTeam === team && !force)) return
    const ticket = rosterAnswers.beginLatest()
    const current = () => ticket.isCurrent() && ticket.scope === team
    try {
      const answer = await apiGet(`${teamPath(team)}/roster`)
      if (!current()) return
      roster.value = membersOfAnswer(answer, '/roster')
      rosterTeam = team
      rosterFailed.value = false
    } catch (failure) {
      if (current()) rosterFailed.value = true
      console.warn('[members] failed to load the roster', failure)
    }
  }

  async function add(team: string, displayName: string, nickname: string, phone: string, role = 'member'): Promise<EnrolmentAnswer> {
    const body: Record<string, string> = { nickname, phone, role }
    if (displayName) body.display_name = displayName
    const current = changeFor(team)
    const answer = await apiPost<EnrolmentAnswer>(`${teamPath(team)}/members`, body)
    if (current()) await load(team, true)
    return answer
  }

  async function setRole(team: string, user: string, role: string): Promise<unknown> {
    const current = changeFor(team)
    const answer = await apiPatch(memberPath(team, user), { role })
    if (current() && isRecord(answer) && isText(answer.role)) setRoleById(user, answer.role)
    return answer
  }

  async function setNickname(team: string, user: string, nickname: string): Promise<unknown> {
    const current = changeFor(team)
    const answer = await apiPut(`${memberPath(team, user)}/nickname`, { nickname })
    if (current() && isRecord(answer) && isText(answer.display_name)) setNameById(user, answer.display_name)
    return answer
  }

  async function remove(team: string, user: string): Promise<void> {
    const current = changeFor(team)
    await apiDelete(memberPath(team, user))
    if (current()) removeById(user)
  }

  async function resetTotp(team: string, user: string): Promise<EnrolmentAnswer> {
    const current = changeFor(team)
    const answer = await apiPost<EnrolmentAnswer>(`${memberPath(team, user)}/reset-totp`)
    if (current()) await load(team, true)
    return answer
  }

  function setField(user: string, field: keyof Member, value: unknown): void {
    members.value = withField(members.value, user, field, value)
    roster.value = withField(roster.value, user, field, value)
  }

  const setRoleById = (user: string, role: string) => setField(user, 'role', role)
  const setAvatarById = (user: string, url: string | null) => setField(user, 'avatar_url', url)
  const setNameById = (user: string, name: string) => setField(user, 'display_name', name)

  function removeById(user: string): void {
    members.value = members.value.filter((m) => m.id !== user)
    roster.value = roster.value.filter((m) => m.id !== user)
  }

  function reset(): void {
    answers.invalidate()
    running = null
    rosterAnswers.invalidate()
    changes.invalidate()
    members.value = []
    roster.value = []
    loading.value = false
    error.value = ''
    pendingQr.value = null
    rosterTeam = ''
    rosterFailed.value = false
  }

  return {
    members,
    roster,
    rosterFailed,
    loading,
    error,
    pendingQr,
    owners,
    admins,
    regulars,
    count,
    byId,
    load,
    loadRoster,
    add,
    setRole,
    setNickname,
    remove,
    resetTotp,
    setRoleById,
    setAvatarById,
    setNameById,
    removeById,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useMembersStore().reset() }, 'members')
