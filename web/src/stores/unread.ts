// Unread and mention counts of the current team, the read positions kept on the device, and their
// delivery to the service.
import { defineStore } from 'pinia'
import { computed, shallowRef } from 'vue'
import { apiPut } from '@/services/api'
import { storageKeys } from '@/services/storage/storageKeys'
import { createRequestGeneration } from '@/utils/requestGeneration'
import { plugAuthPeers } from './authPeers'
import type { Channel } from './channelRecords'
import { useBoardNotificationsStore } from './boardNotifications'
import { useInboxStore } from './inbox'
import { channelPath, isFiniteNumber, isRecord, readPref, writePref } from './storeSupport'
import {
  countsOf,
  hydrateFrom,
  parseReadSeqs,
  READ_SYNC_DELAY_MS,
  READ_WRITE_DELAY_MS,
  sumOf,
  tabBadgesOf,
  type SeqMap,
} from './unreadCounts'

type Timer = ReturnType<typeof setTimeout>

export const useUnreadStore = defineStore('unread', () => {
  // Shallow: every map is replaced whole, and reading a plain object of thousands of keys stays cheap.
  const latestSeq = shallowRef<SeqMap>({})
  const lastReadSeq = shallowRef<SeqMap>({})
  const syncedSeq = shallowRef<SeqMap>({})
  const mentionCounts = shallowRef<SeqMap>({})
  const directIds = shallowRef<Set<string>>(new Set())
  let team = ''
  let loading: Promise<void> | null = null
  const pendingSync = new Set<string>()
  // Channels whose read mark goes out even when the position did not move: the service keeps a
  // reaction new until the channel is read after it.
  const resendSync = new Set<string>()
  let writeTimer: Timer | null = null
  let syncTimer: Timer | null = null
  // Answers of a sync belong to the team they were sent for.
  const answers = createRequestGeneration(() => team)

  const counts = computed(() => countsOf(latestSeq.value, lastReadSeq.value))
  const countFor = (channel: string) => counts.value[channel] ?? 0
  const totalOthers = (channel: string) => sumOf(counts.value, (c) => c === channel)
  const totalUnread = computed(() => sumOf(counts.value))
  const totalMentions = computed(() => sumOf(mentionCounts.value))
  const mentionCountFor = (channel: string) => mentionCounts.value[channel] ?? 0
  const tabBadges = computed(() =>
    tabBadgesOf(counts.value, directIds.value, totalMentions.value, useBoardNotificationsStore().unreadCount),
  )

  async function load(nextTeam: string): Promise<void> {
    if (!nextTeam || nextTeam === team) return loading ?? undefined
    cancelTimer('sync')
    pendingSync.clear()
    resendSync.clear()
    team = nextTeam
    syncedSeq.value = {}
    lastReadSeq.value = {}
    const reading = readPref(storageKeys.lastReadSeq(nextTeam)).then((text) => {
      if (team !== nextTeam) return
      // A channel marked read while the stored positions were on their way keeps the higher one.
      const merged = parseReadSeqs(text)
      for (const [channel, seq] of Object.entries(lastReadSeq.value)) merged[channel] = Math.max(merged[channel] ?? 0, seq)
      lastReadSeq.value = merged
    })
    loading = reading
    await reading
  }

  function hydrate(channels: readonly Channel[]): void {
    if (!team) return
    const next = hydrateFrom(channels, {
      latestSeq: latestSeq.value,
      lastReadSeq: lastReadSeq.value,
      syncedSeq: syncedSeq.value,
    })
    latestSeq.value = next.latestSeq
    lastReadSeq.value = next.lastReadSeq
    syncedSeq.value = next.syncedSeq
    mentionCounts.value = next.mentionCounts
    directIds.value = next.directIds
    if (next.readChanged) scheduleWrite()
    for (const channel of next.needSync) scheduleSync(channel)
  }

  function noteMessage(channel: string, seq: number): void {
    if (!channel || !isFiniteNumber(seq) || seq <= (latestSeq.value[channel] ?? 0)) return
    latestSeq.value = { ...latestSeq.value, [channel]: seq }
  }

  function markChannelRead(channel: string): void {
    if (!channel) return
    if (channel in mentionCounts.value) {
      const { [channel]: _cleared, ...rest } = mentionCounts.value
      mentionCounts.value = rest
    }
    const latest = latestSeq.value[channel] ?? 0
    const local = lastReadSeq.value[channel] ?? 0
    if (latest > local) {
      lastReadSeq.value = { ...lastReadSeq.value, [channel]: latest }
      scheduleWrite()
    }
    const inbox = useInboxStore()
    if (inbox.hasUnreadReaction(channel)) {
      // Seen now: the inbox shows it read, and later marks of the channel need not go out again.
      resendReadMark(channel)
      void inbox.markChannelRead(channel)
    } else if ((lastReadSeq.value[channel] ?? 0) > (syncedSeq.value[channel] ?? 0)) scheduleSync(channel)
  }

  /** Tells the service the channel was read now, at the position it already has. */
  function resendReadMark(channel: string): void {
    if (!channel || !team) return
    resendSync.add(channel)
    scheduleSync(channel)
  }

  function noteMention(channel: string): void {
    if (!channel) return
    mentionCounts.value = { ...mentionCounts.value, [channel]: (mentionCounts.value[channel] ?? 0) + 1 }
  }

  function forget(channel: string): void {
    const drop = (map: SeqMap) => {
      if (!(channel in map)) return map
      const { [channel]: _gone, ...rest } = map
      return rest
    }
    latestSeq.value = drop(latestSeq.value)
    lastReadSeq.value = drop(lastReadSeq.value)
    syncedSeq.value = drop(syncedSeq.value)
    mentionCounts.value = drop(mentionCounts.value)
    pendingSync.delete(channel)
    if (directIds.value.has(channel)) {
      const rest = new Set(directIds.value)
      rest.delete(channel)
      directIds.value = rest
    }
    scheduleWrite()
  }

  function scheduleWrite(): void {
    if (!team) return
    cancelTimer('write')
    writeTimer = setTimeout(() => {
      writeTimer = null
      void writePositions()
    }, READ_WRITE_DELAY_MS)
  }

  function writePositions(): Promise<void> {
    if (!team) return Promise.resolve()
    return writePref(storageKeys.lastReadSeq(team), JSON.stringify(lastReadSeq.value))
  }

  function scheduleSync(channel: string): void {
    if (!team) return
    pendingSync.add(channel)
    cancelTimer('sync')
    syncTimer = setTimeout(() => {
      syncTimer = null
      sendSyncs()
    }, READ_SYNC_DELAY_MS)
  }

  function sendSyncs(): void {
    const ticket = answers.begin()
    const forTeam = team
    for (const channel of [...pendingSync]) {
      pendingSync.delete(channel)
      const seq = lastReadSeq.value[channel] ?? 0
      const resend = resendSync.delete(channel)
      if (seq <= (syncedSeq.value[channel] ?? 0) && !resend) continue
      apiPut<{ last_read_seq?: unknown }>(`${channelPath(forTeam, channel)}/read`, { seq })
        .then((answer) => {
          const confirmed = isRecord(answer) && isFiniteNumber(answer.last_read_seq) ? answer.last_read_seq : seq
          answers.applyIfCurrent(ticket, confirmed, (value) => {
            if (value > (syncedSeq.value[channel] ?? 0)) syncedSeq.value = { ...syncedSeq.value, [channel]: value }
          })
        })
        // The position stays local and goes out again at the channel's next change.
        .catch(() => undefined)
    }
  }

  /** Writes the read positions now and sends the due ones, both for the team they belong to. */
  async function flush(): Promise<void> {
    cancelTimer('write')
    const writing = writePositions()
    if (syncTimer || pendingSync.size > 0) {
      cancelTimer('sync')
      sendSyncs()
    }
    await writing
  }

  function cancelTimer(which: 'write' | 'sync'): void {
    if (which === 'write' && writeTimer) clearTimeout(writeTimer)
    if (which === 'sync' && syncTimer) clearTimeout(syncTimer)
    if (which === 'write') writeTimer = null
    else syncTimer = null
  }

  function reset(): void {
    cancelTimer('write')
    cancelTimer('sync')
    pendingSync.clear()
    resendSync.clear()
    answers.invalidate()
    team = ''
    loading = null
    latestSeq.value = {}
    lastReadSeq.value = {}
    syncedSeq.value = {}
    mentionCounts.value = {}
    directIds.value = new Set()
  }

  return {
    latestSeq,
    lastReadSeq,
    syncedSeq,
    mentionCounts,
    counts,
    countFor,
    totalOthers,
    totalUnread,
    totalMentions,
    mentionCountFor,
    tabBadges,
    load,
    hydrate,
    noteMessage,
    markChannelRead,
    resendReadMark,
    noteMention,
    forget,
    flush,
    reset,
  }
})

plugAuthPeers({ resetTeamStores: () => useUnreadStore().reset() }, 'unread')
