// Who has played which voice note: the flag on the messages and in the cache, the mark sent once
// per note, transient failures kept per team and user until a later refresh delivers them.
import { errorStatus } from '@/services/api/apiErrors'
import { getPref, parseStoredList, removePref, setPref } from '@/services/storage/keyValueStore'
import { storageKeys } from '@/services/storage/storageKeys'
import { isUnplayed } from '@/utils/text/peopleFormat'
import type { ChatContext } from './chatContext'
import { hasSeq, type ChatMessage } from './messageModel'
import { copiesIn } from './removal'
import { messagePath } from './servicePaths'

export type PlayColumn = 'played' | 'played_by_others'

export interface UnsentPlay {
  messageId: string
  channelId: string
}

export interface PlayPrefs {
  getPref(key: string): Promise<string | null>
  setPref(key: string, value: string): Promise<void>
  removePref(key: string): Promise<void>
}

export const LOOKUP_LIMIT = 500

/** A mark whose POST failed this way is tried again later; a 4xx answer ends it. */
export function keepsUnsentPlay(status: number): boolean {
  return status < 400 || status >= 500
}

export function createPlayMarks(ctx: ChatContext, findMessage: (id: string) => ChatMessage | null, prefs: PlayPrefs = { getPref, setPref, removePref }) {
  const { deps } = ctx
  let chain: Promise<unknown> = Promise.resolve()

  function applyPlayFlag(column: PlayColumn, id: string, channelId?: string | null): void {
    const states = channelId ? [ctx.channels.get(channelId)].filter((s) => !!s) : [...ctx.channels.values()]
    for (const state of states) for (const m of copiesIn(state!, id)) m[column] = true
    void deps.cache.markPlayedFlag(id, column).catch(() => undefined)
  }

  /** One change of the stored list at a time, in the order asked. */
  function changeList(team: string, user: string, change: (list: UnsentPlay[]) => UnsentPlay[]): Promise<void> {
    const key = storageKeys.unsentPlays(team, user)
    const step = chain.then(async () => {
      const list = parseStoredList<UnsentPlay>(await prefs.getPref(key)).filter((e) => e && typeof e.messageId === 'string')
      const next = change(list)
      if (next.length === 0) await prefs.removePref(key)
      else await prefs.setPref(key, JSON.stringify(next))
    })
    chain = step.catch(() => undefined)
    return step.catch((error) => console.warn('[chat] unsent play marks not stored', error))
  }

  const playedPath = (team: string, e: UnsentPlay) => `${messagePath(team, e.channelId, e.messageId)}/played`

  async function markVoicePlayed(id: string): Promise<void> {
    const team = ctx.teamId()
    const user = ctx.userId()
    const m = findMessage(id)
    if (!team || !user || !m || m.sender_id === user || m.played) return
    const entry = { messageId: id, channelId: String(m.channel_id ?? '') }
    applyPlayFlag('played', id)
    try {
      await deps.api.post(playedPath(team, entry))
    } catch (error) {
      if (!keepsUnsentPlay(errorStatus(error))) return
      await changeList(team, user, (list) => (list.some((e) => e.messageId === id) ? list : [...list, entry]))
    }
  }

  async function retryUnsentPlays(): Promise<void> {
    const team = ctx.teamId()
    const user = ctx.userId()
    if (!team || !user) return
    let pending: UnsentPlay[] = []
    await changeList(team, user, (list) => (pending = list))
    const done = new Set<string>()
    for (const entry of pending) {
      try {
        await deps.api.post(playedPath(team, entry))
        done.add(entry.messageId)
      } catch (error) {
        if (!keepsUnsentPlay(errorStatus(error))) done.add(entry.messageId)
      }
    }
    if (done.size > 0) await changeList(team, user, (list) => list.filter((e) => !done.has(e.messageId)))
  }

  /** Unplayed voice notes held in memory, newest first. */
  function unplayedVoiceIds(user: string): string[] {
    const found = new Map<string, string>()
    const consider = (m: ChatMessage | null | undefined) => {
      if (m && m.voice_url && hasSeq(m) && isUnplayed(m, user)) found.set(m.id, String(m.created_at ?? ''))
    }
    for (const state of ctx.channels.values()) {
      state.messages.forEach(consider)
      for (const thread of Object.values(state.threads)) thread.replies.forEach(consider)
    }
    return [...found]
      .sort((a, b) => (a[1] < b[1] ? 1 : a[1] > b[1] ? -1 : 0))
      .slice(0, LOOKUP_LIMIT)
      .map(([id]) => id)
  }

  async function syncVoicePlays(): Promise<void> {
    const team = ctx.teamId()
    const user = ctx.userId()
    if (!team || !user) return
    const ids = unplayedVoiceIds(user)
    if (ids.length === 0) return
    const ticket = ctx.teamGeneration.begin()
    const answer = await deps.api.post<{ played?: unknown; played_by_others?: unknown }>(`/teams/${encodeURIComponent(team)}/voice_plays/lookup`, { message_ids: ids })
    if (!ticket.isCurrent()) return
    const asked = new Set(ids)
    const list = (v: unknown) => (Array.isArray(v) ? v.filter((id): id is string => typeof id === 'string' && asked.has(id)) : [])
    for (const id of list(answer?.played)) applyPlayFlag('played', id)
    for (const id of list(answer?.played_by_others)) applyPlayFlag('played_by_others', id)
  }

  return { applyPlayFlag, markVoicePlayed, retryUnsentPlays, syncVoicePlays }
}
