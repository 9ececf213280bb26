// Incoming indicators: who is typing, recording a voice note or sending a file in which channel.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import type { ServerFrame } from '@/services/socket/socketFrames'
import {
  ACTIVITY_KINDS,
  ACTIVITY_SWEEP_MS,
  activityKey,
  actorsOf,
  lifetimeOf,
  type ActivityEntry,
  type ActivityKind,
} from './activityRules'
import { resetSignals } from './activitySignals'
import { plugAuthPeers } from './authPeers'
import { useChannelsStore } from './channels'
import { ignoreFrame, sharedFrameListener } from './frameSubscription'
import { isFilledText, isText, signedInUserId, type Json } from './storeSupport'

export const useActivityStore = defineStore('activity', () => {
  const entries = ref<Record<string, ActivityEntry>>({})
  let sweepTimer: ReturnType<typeof setInterval> | null = null

  const actorsFor = (channel: string) => actorsOf(Object.values(entries.value), channel)
  const activeActors = computed(() => actorsFor(useChannelsStore().activeChannelId))
  const isActive = (channel: string) => Object.values(entries.value).some((e) => e.channelId === channel)

  function apply(payload: Json): void {
    const { channel_id: channel, user_id: user, kind, state } = payload
    if (!isFilledText(channel) || !isFilledText(user)) return ignoreFrame('activity', 'no channel or user')
    if (!ACTIVITY_KINDS.includes(kind as ActivityKind)) return ignoreFrame('activity', `unknown kind ${String(kind)}`)
    if (user === signedInUserId()) return
    const key = activityKey(channel, user, kind as string)
    if (state === 'stop') {
      delete entries.value[key]
      return
    }
    if (state !== 'start') return ignoreFrame('activity', `unknown state ${String(state)}`)
    const now = Date.now()
    entries.value[key] = {
      channelId: channel,
      userId: user,
      userName: isText(payload.user_name) ? payload.user_name : '',
      kind: kind as ActivityKind,
      expiresAt: now + lifetimeOf(payload.ttl_ms),
      startedAt: entries.value[key]?.startedAt ?? now,
    }
    startSweep()
  }

  function startSweep(): void {
    sweepTimer ??= setInterval(sweep, ACTIVITY_SWEEP_MS)
  }

  function stopSweep(): void {
    if (sweepTimer) clearInterval(sweepTimer)
    sweepTimer = null
  }

  function sweep(): void {
    const now = Date.now()
    for (const [key, entry] of Object.entries(entries.value)) if (entry.expiresAt <= now) delete entries.value[key]
    if (Object.keys(entries.value).length === 0) stopSweep()
  }

  function forgetChannel(channel: string): void {
    for (const [key, entry] of Object.entries(entries.value)) if (entry.channelId === channel) delete entries.value[key]
  }

  const subscribe = sharedFrameListener((frame: ServerFrame) => {
    if (frame.type === 'activity') apply(frame.payload)
  })

  function reset(): void {
    stopSweep()
    entries.value = {}
  }

  return { entries, actorsFor, activeActors, isActive, apply, subscribe, forgetChannel, reset }
})

plugAuthPeers(
  {
    resetTeamStores: () => {
      useActivityStore().reset()
      resetSignals()
    },
  },
  'activity',
)
