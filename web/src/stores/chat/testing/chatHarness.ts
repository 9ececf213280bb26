// Test-only: a fresh chat store over a fake service, cache and socket, with team peers that record
// what they are told.
import { createPinia, setActivePinia } from 'pinia'
import { vi, type Mock } from 'vitest'
import type { ServerFrame } from '@/services/socket/socketFrames'
import type { ChatDeps } from '../chatDeps'
import { useChatDeps, useChatStore } from '../chatStore'
import { teamPeers, type ChannelFacts, type TeamPeers } from '../teamPeers'
import { FakeCache } from './fakeCache'
import { FakeService } from './fakeService'

export const TEAM = 'team-1'
export const ME = 'u-me'

export type RecordedPeers = { [K in keyof TeamPeers]: TeamPeers[K] & Mock<TeamPeers[K]> }

export interface Harness {
  store: ReturnType<typeof useChatStore>
  service: FakeService
  cache: FakeCache
  deps: ChatDeps
  peers: RecordedPeers
  /** Frames handed to the socket while it was open. */
  sent: Array<Record<string, unknown>>
  /** Frames parked for the outbox while the socket was down. */
  queued: Array<Record<string, unknown>>
  /** Frames the socket keeps for the team, unanswered by the service (as after a relaunch). */
  outbox: Array<{ payload: Record<string, unknown>; createdAt: number }>
  /** Temp ids whose unsent frames the store threw away. */
  discarded: string[]
  socketOpen: boolean
  window: { engaged: boolean; foreground: boolean }
  frame(type: string, payload: Record<string, unknown>): void
  setTeam(team: string | null): void
  setActive(channelId: string): void
  channels: Map<string, ChannelFacts>
  /** Runs the timers the store set (progress clean-up). */
  runLater(): void
  clock: { now: number }
}

/**
 * `teamStores`: the store talks to the real team stores (already set up by the test) instead of
 * recording peers, and keeps the test's pinia.
 */
export function freshStore(options: { activeChannel?: string; teamStores?: TeamPeers } = {}): Harness {
  const service = new FakeService()
  const cache = new FakeCache()
  let team: string | null = TEAM
  let active = options.activeChannel ?? 'c1'
  const channels = new Map<string, ChannelFacts>()
  const later: Array<() => void> = []
  const listeners = new Set<(frame: ServerFrame) => void>()
  const clock = { now: Date.UTC(2026, 0, 2) }
  const h = {} as Harness
  const recorded = Object.fromEntries(
    (Object.keys(teamPeers) as Array<keyof TeamPeers>).map((key) => [key, vi.fn(teamPeers[key] as never)]),
  ) as RecordedPeers
  const peers: RecordedPeers = options.teamStores ? (options.teamStores as RecordedPeers) : Object.assign(recorded, {
    teamId: vi.fn(() => team),
    userId: vi.fn(() => ME),
    nickname: vi.fn(() => 'Me'),
    activeChannelId: vi.fn(() => active),
    channel: vi.fn((id: string) => channels.get(id) ?? null),
    notificationsEnabled: vi.fn(() => true),
    lastReadSeq: vi.fn(() => 0),
    loadChannels: vi.fn(async () => undefined),
  })
  const deps: ChatDeps = {
    api: service,
    cache,
    socket: {
      sendOrQueue: (frame) => {
        ;(h.socketOpen ? h.sent : h.queued).push(frame)
        return h.socketOpen
      },
      discardQueued: async (tempId) => {
        h.discarded.push(tempId)
        h.queued = h.queued.filter((f) => (f.payload as { temp_id?: string } | undefined)?.temp_id !== tempId)
      },
      unsentFrames: async () => [...h.outbox],
      onSocketMessage: (listener) => {
        listeners.add(listener)
        return () => listeners.delete(listener)
      },
    },
    peers,
    online: () => !service.offline,
    engaged: () => h.window.engaged,
    foreground: () => h.window.foreground,
    serverNow: () => clock.now,
    now: () => clock.now,
    later: (_ms, run) => void later.push(run),
  }
  useChatDeps(() => deps)
  if (!options.teamStores) setActivePinia(createPinia())
  Object.assign(h, {
    store: useChatStore(),
    service,
    cache,
    deps,
    peers,
    sent: [],
    queued: [],
    outbox: [],
    discarded: [],
    socketOpen: true,
    window: { engaged: true, foreground: true },
    frame(type: string, payload: Record<string, unknown>) {
      for (const listener of listeners) listener({ type, payload })
    },
    setTeam(next: string | null) {
      team = next
    },
    setActive(channelId: string) {
      active = channelId
    },
    channels,
    runLater() {
      for (const run of later.splice(0)) run()
    },
    clock,
  })
  h.store.setConnection('online')
  h.store.subscribe()
  return h
}

/** Seqs of the channel's messages as held, in order. */
export function seqsOf(h: Harness, channelId = 'c1'): Array<number | undefined> {
  return (h.store.channelStates.get(channelId)?.messages ?? []).map((m) => m.seq)
}

export function range(from: number, to: number): number[] {
  return Array.from({ length: to - from + 1 }, (_, i) => from + i)
}
