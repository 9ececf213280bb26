import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useActivityStore } from './activity'
import * as signals from './activitySignals'
import { useChannelsStore } from './channels'
import { channel, fakeSocket, ME, signedInWithTeams } from './testing/teamStoreFixture'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  sendIfOpen: (frame: never) => socket.current!.module.sendIfOpen(frame),
}))

beforeEach(async () => {
  vi.useFakeTimers()
  await signedInWithTeams()
  socket.current = fakeSocket()
  signals.resetSignals()
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

type Step = [atMs: number, payload: Record<string, unknown>]
const start = (user: string, kind: string, extra: Record<string, unknown> = {}) => ({
  channel_id: 'c',
  user_id: user,
  user_name: user.toUpperCase(),
  kind,
  state: 'start',
  ...extra,
})

describe('incoming activity', () => {
  const cases: Array<{ name: string; steps: Step[]; at: number; actors: string[] }> = [
    { name: 'voicing and typing show once, as voicing', steps: [[0, start('ann', 'typing')], [100, start('ann', 'voicing')]], at: 200, actors: ['ann:voicing'] },
    { name: 'an entry lives 6 s after the last start', steps: [[0, start('ann', 'typing')], [3000, start('ann', 'typing')]], at: 8500, actors: ['ann:typing'] },
    { name: 'and is gone a sweep later', steps: [[0, start('ann', 'typing')], [3000, start('ann', 'typing')]], at: 10000, actors: [] },
    { name: 'a stop removes it', steps: [[0, start('ann', 'typing')], [10, { ...start('ann', 'typing'), state: 'stop' }]], at: 20, actors: [] },
    { name: 'ttl_ms is honoured', steps: [[0, start('ann', 'typing', { ttl_ms: 2000 })]], at: 3000, actors: [] },
    { name: 'a zero ttl_ms counts as 6 s', steps: [[0, start('ann', 'typing', { ttl_ms: 0 })]], at: 5000, actors: ['ann:typing'] },
    { name: 'a negative ttl_ms counts as 6 s', steps: [[0, start('ann', 'typing', { ttl_ms: -5 })]], at: 5000, actors: ['ann:typing'] },
    { name: 'a huge ttl_ms is capped', steps: [[0, start('ann', 'typing', { ttl_ms: 1e9 })]], at: 31_000, actors: [] },
    { name: 'the signed-in user is ignored', steps: [[0, start(ME, 'typing')]], at: 10, actors: [] },
    { name: 'an unknown kind is ignored', steps: [[0, start('ann', 'dancing')]], at: 10, actors: [] },
    { name: 'an unknown state is ignored', steps: [[0, { ...start('ann', 'typing'), state: 'maybe' }]], at: 10, actors: [] },
    { name: 'a frame without a channel is ignored', steps: [[0, { ...start('ann', 'typing'), channel_id: 3 }]], at: 10, actors: [] },
    {
      name: 'actors come oldest first',
      steps: [[0, start('bob', 'sending')], [100, start('ann', 'typing')], [200, start('bob', 'sending')]],
      at: 300,
      actors: ['bob:sending', 'ann:typing'],
    },
  ]

  it.each(cases)('$name', async ({ steps, at, actors }) => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const activity = useActivityStore()
    activity.subscribe()
    let now = 0
    for (const [time, payload] of steps) {
      await vi.advanceTimersByTimeAsync(time - now)
      now = time
      socket.current!.receive('activity', payload)
    }
    await vi.advanceTimersByTimeAsync(at - now)
    expect(activity.actorsFor('c').map((a) => `${a.userId}:${a.kind}`)).toEqual(actors)
  })

  it('follows the active channel, forgets a channel and stops the sweep when empty', async () => {
    const activity = useActivityStore()
    useChannelsStore().channels = [channel('c')]
    useChannelsStore().activeChannelId = 'c'
    activity.apply(start('ann', 'typing'))
    activity.apply({ ...start('bob', 'typing'), channel_id: 'd' })
    expect(activity.activeActors).toEqual([{ userId: 'ann', userName: 'ANN', kind: 'typing' }])
    activity.forgetChannel('c')
    expect([activity.isActive('c'), activity.isActive('d')]).toEqual([false, true])
    await vi.advanceTimersByTimeAsync(7000)
    expect(vi.getTimerCount()).toBe(0)
  })
})

describe('outgoing signals', () => {
  const frames = () => socket.current!.sent.map((f, i) => {
    const p = f.payload as Record<string, string>
    return `${socket.current!.sentAt[i]}:${p.kind}:${p.state}:${p.channel_id}`
  })
  const log: string[] = []
  const record = () => log.push(...frames().slice(log.length))

  beforeEach(() => {
    log.length = 0
  })

  it.each([
    {
      name: 'one key sends one start, and a stop after 5 s',
      script: [[0, () => signals.signalTyping('c')]] as Array<[number, () => void]>,
      until: 12000,
      expected: ['0:typing:start:c', '5000:typing:stop:c'],
    },
    {
      name: 'typing on repeats the start every 4 s',
      script: [0, 1000, 2000, 3000, 4500, 5500, 7000, 8000].map((t) => [t, () => signals.signalTyping('c')]) as Array<[number, () => void]>,
      until: 20000,
      // The key at 8 s came after that repeat, so the next one still goes out.
      expected: ['0:typing:start:c', '4000:typing:start:c', '8000:typing:start:c', '12000:typing:start:c', '13000:typing:stop:c'],
    },
    {
      name: 'two uploads send one start and stop after the second',
      script: [
        [0, () => signals.startSending('c', 'u1')],
        [100, () => signals.startSending('c', 'u2')],
        [200, () => signals.stopSending('c', 'u1')],
        [5000, () => signals.stopSending('c', 'u2')],
      ] as Array<[number, () => void]>,
      until: 9000,
      expected: ['0:sending:start:c', '4000:sending:start:c', '5000:sending:stop:c'],
    },
    {
      name: 'leaving the chat screen stops every signal',
      script: [
        [0, () => signals.startVoicing('c')],
        [0, () => signals.signalTyping('d')],
        [1000, () => signals.stopAllSignals()],
      ] as Array<[number, () => void]>,
      until: 9000,
      expected: ['0:voicing:start:c', '0:typing:start:d', '1000:voicing:stop:c', '1000:typing:stop:d'],
    },
    {
      name: 'a reset sends nothing',
      script: [
        [0, () => signals.startVoicing('c')],
        [1000, () => signals.resetSignals()],
      ] as Array<[number, () => void]>,
      until: 9000,
      expected: ['0:voicing:start:c'],
    },
  ])('$name', async ({ script, until, expected }) => {
    vi.setSystemTime(0)
    let now = 0
    for (const [at, step] of script) {
      await vi.advanceTimersByTimeAsync(at - now)
      now = at
      step()
      record()
    }
    for (; now < until; now += 500) {
      await vi.advanceTimersByTimeAsync(500)
      record()
    }
    expect(log).toEqual(expected)
  })

  it('nothing is queued while the socket is closed', () => {
    socket.current!.setOpen(false)
    signals.signalTyping('c')
    signals.startVoicing('c')
    expect(socket.current!.sent).toEqual([])
  })
})
