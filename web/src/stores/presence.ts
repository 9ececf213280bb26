// Who of the current team is online, and when the others were last seen.
import { defineStore } from 'pinia'
import { ref } from 'vue'
import { apiGet } from '@/services/api'
import type { ServerFrame } from '@/services/socket/socketFrames'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { isFilledText, isRecord, isText, teamPath, type Json } from './storeSupport'
import { useWorkspacesStore } from './workspaces'

function onlineOf(answer: Json): Record<string, true> {
  const online: Record<string, true> = {}
  if (Array.isArray(answer.online)) for (const id of answer.online) if (isFilledText(id)) online[id] = true
  return online
}

function lastSeenOf(answer: Json): Record<string, string> {
  const seen: Record<string, string> = {}
  if (isRecord(answer.last_seen)) for (const [id, at] of Object.entries(answer.last_seen)) if (isText(at)) seen[id] = at
  return seen
}

export const usePresenceStore = defineStore('presence', () => {
  const onlineIds = ref<Record<string, true>>({})
  const lastSeen = ref<Record<string, string>>({})
  const answers = createRequestGeneration(() => useWorkspacesStore().currentId)

  const isOnline = (user: string) => onlineIds.value[user] === true
  const lastSeenAt = (user: string): string | undefined => lastSeen.value[user]

  async function load(team: string): Promise<void> {
    if (!team) return
    const ticket = answers.beginLatest()
    const current = () => ticket.isCurrent() && ticket.scope === team
    try {
      const answer = await apiGet(`${teamPath(team)}/presence`)
      if (!current()) return
      if (!isRecord(answer)) throw new Error('the presence answer is not an object')
      onlineIds.value = onlineOf(answer)
      lastSeen.value = lastSeenOf(answer)
    } catch {
      // Nobody shown online beats a stale picture.
      if (!current()) return
      onlineIds.value = {}
      lastSeen.value = {}
    }
  }

  function apply(payload: Json): void {
    const user = payload.user_id
    if (!isFilledText(user) || typeof payload.online !== 'boolean') return ignoreFrame('presence', 'no user or online flag')
    if (payload.online) {
      if (user in lastSeen.value) delete lastSeen.value[user]
      if (onlineIds.value[user] !== true) onlineIds.value[user] = true
      return
    }
    if (isFilledText(payload.last_seen_at)) lastSeen.value[user] = payload.last_seen_at
    if (user in onlineIds.value) delete onlineIds.value[user]
  }

  const subscribe = sharedFrameListener((frame: ServerFrame) => {
    if (frame.type === 'presence') apply(frame.payload)
  })

  function reset(): void {
    answers.invalidate()
    onlineIds.value = {}
    lastSeen.value = {}
  }

  return { onlineIds, lastSeen, isOnline, lastSeenAt, load, apply, subscribe, reset }
})

plugAuthPeers({ resetTeamStores: () => usePresenceStore().reset() }, 'presence')
