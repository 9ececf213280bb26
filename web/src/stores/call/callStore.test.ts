import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { CallLeg, LegCallbacks } from '@/services/call/callLegTypes'
import { callParticipant } from '@/services/call/testing/callParticipant'
import { VoiceError } from '@/services/voice/voiceError'
import { fakeService, fakeSocket, ME, settle, signedInWithTeams, channel } from '../testing/teamStoreFixture'
import { useChannelsStore } from '../channels'
import { CALL_TIMERS, useCallStore } from './callStore'

// The leg the store makes: records what it was asked, and lets the test speak for the media room.
const legs = vi.hoisted(() => ({ made: [] as Array<{ callbacks: LegCallbacks; asked: string[]; fail: Record<string, unknown> }> }))
vi.mock('@/services/call/legChoice', () => ({
  callsAvailable: () => true,
  screenShareOffered: () => true,
  makeCallLeg(callbacks: LegCallbacks): CallLeg {
    const record = { callbacks, asked: [] as string[], fail: {} as Record<string, unknown> }
    legs.made.push(record)
    const step = (name: string) => async (...args: unknown[]) => {
      record.asked.push([name, ...args.map(String)].join(' '))
      await Promise.resolve()
      if (record.fail[name]) throw record.fail[name]
    }
    return {
      openMicrophone: step('openMicrophone'),
      connect: step('connect'),
      setMicEnabled: step('setMicEnabled'),
      setCameraEnabled: step('setCameraEnabled'),
      switchCamera: step('switchCamera'),
      setScreenShareEnabled: step('setScreenShareEnabled'),
      setPreferAudioOnly: (on: boolean) => void record.asked.push(`setPreferAudioOnly ${on}`),
      close: () => void record.asked.push('close'),
    }
  },
}))
const rings = vi.hoisted(() => ({ log: [] as string[] }))
vi.mock('@/services/notifications/incomingCall', () => ({
  callDeviceId: 'this-device',
  ringIncoming: async (call: { id: string }) => void rings.log.push(`ring ${call.id}`),
  stopIncoming: async (id: string, reason: string) => void rings.log.push(`stop ${id} ${reason}`),
  answerIncoming: async (id: string) => void rings.log.push(`answer ${id}`),
  setRingback: (on: boolean) => void rings.log.push(`ringback ${on}`),
}))
const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('../testing/teamStoreFixture').fakeSocket> | null, status: 'online', statusListeners: new Set<(s: string) => void>() }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  onSocketStatus: (listener: (s: string) => void) => (socket.statusListeners.add(listener), () => socket.statusListeners.delete(listener)),
  socketStatus: () => socket.status,
}))

let service: ReturnType<typeof fakeService>
const T = '/teams/t1/calls'
const person = (id: string) => ({ id, display_name: id.toUpperCase(), avatar_url: null })
function record(fields: Record<string, unknown> = {}) {
  return {
    id: 'c1',
    team_id: 't1',
    channel_id: 'd1',
    kind: 'audio',
    state: 'ringing',
    is_group: false,
    caller_id: ME,
    callee_id: 'bob',
    caller: person(ME),
    callee: person('bob'),
    callee_device: null,
    participants: [person(ME)],
    participant_ids: [ME],
    started_at: new Date().toISOString(),
    rang_at: null,
    outcome: null,
    duration_s: null,
    ...fields,
  }
}
const media = { url: 'wss://media.example', token: 'room-token' }
const participant = (identity: string, isLocal = false) => callParticipant(identity, { isLocal })
const lastLeg = () => legs.made[legs.made.length - 1]
function roomConnects(remote: boolean): void {
  lastLeg().callbacks.onState('connected')
  lastLeg().callbacks.onParticipants(remote ? [participant('me:x', true), participant('bob:y')] : [participant('me:x', true)])
}
const receive = (type: string, payload: Record<string, unknown>) => socket.current!.receive(type, payload)

beforeEach(async () => {
  vi.useFakeTimers()
  await signedInWithTeams()
  socket.current = fakeSocket()
  socket.status = 'offline'
  socket.statusListeners.clear()
  service = fakeService()
  legs.made = []
  rings.log = []
  useCallStore().subscribe()
})

afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

describe('a direct call from start to end', () => {
  it('rings, connects once the callee is in the room, counts the time, and hangs up', async () => {
    const store = useCallStore()
    service.answer(T, { call: record(), livekit: media }, 200, 'POST')
    await store.startDirect('d1', person('bob'), 'audio')
    expect(store.phase).toBe('outgoing')
    expect(lastLeg().asked).toEqual(['openMicrophone', 'connect wss://media.example room-token'])
    expect(service.bodies(T, 'POST')).toEqual([{ channel_id: 'd1', kind: 'audio', device_id: 'this-device' }])
    receive('call_ringing', { call_id: 'c1', rang_at: '2026-01-01T00:00:01Z' })
    expect(store.rang).toBe(true)
    expect(rings.log).toContain('ringback true')
    receive('call_accepted', { call_id: 'c1', device_id: 'elsewhere' })
    roomConnects(false)
    expect(store.phase).toBe('connecting')
    roomConnects(true)
    expect(store.phase).toBe('active')
    await vi.advanceTimersByTimeAsync(3_000)
    expect(store.elapsed).toBe(3)
    service.answer(`${T}/c1/hangup`, null, 200, 'POST')
    await store.leave()
    expect(store.phase).toBe('idle')
    expect(lastLeg().asked).toContain('close')
    expect(service.callsTo(`${T}/c1/hangup`)).toHaveLength(1)
  })

  it('a ringing frame that comes before the start answer still turns the ringback on', async () => {
    const store = useCallStore()
    service.answer(T, { call: record(), livekit: media }, 200, 'POST')
    service.hold(T, 'POST')
    const started = store.startDirect('d1', person('bob'))
    await settle()
    receive('call_ringing', { call_id: 'c1', rang_at: '2026-01-01T00:00:01Z' })
    expect(store.rang).toBe(false)
    service.release(T, 'POST')
    await started
    expect(store.rang).toBe(true)
    expect(rings.log).toContain('ringback true')
  })

  it('an active direct call whose peer is gone for 20 s fails with its own message', async () => {
    const store = useCallStore()
    service.answer(T, { call: record(), livekit: media }, 200, 'POST')
    await store.startDirect('d1', person('bob'))
    receive('call_accepted', { call_id: 'c1', device_id: 'phone' })
    roomConnects(true)
    lastLeg().callbacks.onParticipants([participant('me:x', true)])
    await vi.advanceTimersByTimeAsync(CALL_TIMERS.aloneMs - 1)
    expect(store.phase).toBe('active')
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    await vi.advanceTimersByTimeAsync(1)
    expect(store.phase).toBe('idle')
    expect(store.error).toEqual({ message: 'calls.peerLeft' })
    expect(service.bodies(`${T}/c1/hangup`, 'POST')).toEqual([{ reason: 'failed' }])
  })
})

describe('the transitions of the call store', () => {
  it.each([
    {
      name: 'an incoming call is accepted on this device',
      run: async () => {
        const store = useCallStore()
        receive('call_incoming', { call: record({ caller_id: 'bob', callee_id: ME }), expires_at: new Date(Date.now() + 45_000).toISOString() })
        expect(store.phase).toBe('incoming')
        service.answer(`${T}/c1/accept`, { call: record({ state: 'active', caller_id: 'bob', callee_id: ME }), livekit: media }, 200, 'POST')
        await store.accept()
        roomConnects(true)
      },
      phase: 'active',
      requests: ['POST /teams/t1/calls/c1/ringing', 'POST /teams/t1/calls/c1/accept'],
    },
    {
      name: 'an incoming call is declined',
      run: async () => {
        receive('call_incoming', { call: record({ caller_id: 'bob', callee_id: ME }), expires_at: new Date(Date.now() + 45_000).toISOString() })
        await useCallStore().leave()
      },
      phase: 'idle',
      requests: ['POST /teams/t1/calls/c1/ringing', 'POST /teams/t1/calls/c1/decline'],
    },
    {
      name: 'an incoming call answered on another device stops ringing here',
      run: async () => {
        receive('call_incoming', { call: record({ caller_id: 'bob', callee_id: ME }), expires_at: new Date(Date.now() + 45_000).toISOString() })
        receive('call_accepted', { call_id: 'c1', device_id: 'phone' })
      },
      phase: 'idle',
      requests: ['POST /teams/t1/calls/c1/ringing'],
    },
    {
      name: 'a call_incoming that comes after its ring window rings nothing',
      run: async () => {
        receive('call_incoming', { call: record({ caller_id: 'bob', callee_id: ME }), expires_at: new Date(Date.now() - 1_000).toISOString() })
      },
      phase: 'idle',
      requests: [],
    },
    {
      name: 'the caller cancels while it rings',
      run: async () => {
        service.answer(T, { call: record(), livekit: media }, 200, 'POST')
        await useCallStore().startDirect('d1', person('bob'))
        await useCallStore().leave()
      },
      phase: 'idle',
      requests: ['POST /teams/t1/calls', 'POST /teams/t1/calls/c1/cancel'],
    },
    {
      name: 'the callee is busy: the start answer is already ended',
      run: async () => {
        service.answer(T, { call: record({ state: 'ended', outcome: 'busy' }) }, 200, 'POST')
        await useCallStore().startDirect('d1', person('bob'))
      },
      phase: 'ended',
      requests: ['POST /teams/t1/calls'],
    },
    {
      name: 'a media server address of another scheme is not dialled',
      run: async () => {
        vi.spyOn(console, 'error').mockImplementation(() => undefined)
        service.answer(T, { call: record(), livekit: { url: 'file:///etc/passwd', token: 't' } }, 200, 'POST')
        await useCallStore().startDirect('d1', person('bob'))
        expect(lastLeg().asked).toEqual(['openMicrophone', 'close'])
        expect(useCallStore().error).toEqual({ message: 'calls.failed' })
      },
      phase: 'idle',
      requests: ['POST /teams/t1/calls', 'POST /teams/t1/calls/c1/cancel'],
    },
  ])('$name', async ({ run, phase, requests }) => {
    await run()
    await settle()
    expect(useCallStore().phase).toBe(phase)
    expect(service.calls.map((c) => `${c.method} ${c.path}`)).toEqual(requests)
  })

  it.each([
    [new VoiceError('permission-denied'), 'calls.micRequired'],
    [new VoiceError('no-microphone'), 'chat.micNotFound'],
    [new VoiceError('record-failed'), 'calls.micFailed'],
  ])('a microphone failure (%s) ends the start with %s and sends nothing', async (failure, message) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined)
    const store = useCallStore()
    const started = store.startGroup('g1')
    lastLeg().fail.openMicrophone = failure
    await started
    expect(store.phase).toBe('idle')
    expect(store.error).toEqual({ message })
    expect(service.calls).toEqual([])
  })

  it('a camera failure only shows its message; the call goes on', async () => {
    const store = useCallStore()
    service.answer(T, { call: record({ is_group: true, state: 'active', callee_id: null, channel_id: 'g1' }), livekit: media }, 200, 'POST')
    const started = store.startGroup('g1', 'video')
    lastLeg().fail.setCameraEnabled = new VoiceError('no-microphone')
    await started
    roomConnects(false)
    expect(store.phase).toBe('active')
    expect(store.error).toEqual({ message: 'calls.cameraNotFound' })
  })
})

describe('leaving and reconciling', () => {
  it('a hang-up while offline is resent, and reconcile after the reconnect does not rejoin the call left here', async () => {
    const store = useCallStore()
    service.answer(`${T}/c1/accept`, { call: record({ state: 'active', caller_id: 'bob', callee_id: ME, callee_device: 'this-device' }), livekit: media }, 200, 'POST')
    receive('call_incoming', { call: record({ caller_id: 'bob', callee_id: ME }), expires_at: new Date(Date.now() + 45_000).toISOString() })
    await store.accept()
    roomConnects(true)
    service.fail(`${T}/c1/hangup`, new TypeError('Failed to fetch'), 'POST')
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const leaving = store.leave()
    await settle()
    expect(store.phase).toBe('idle')
    // The service still lists the call as active, accepted by this device.
    service.answer(`${T}/active`, { call: record({ state: 'active', caller_id: 'bob', callee_id: ME, callee_device: 'this-device' }) })
    socket.status = 'online'
    socket.statusListeners.forEach((l) => l('online'))
    await settle()
    expect(store.phase).toBe('idle')
    expect(service.callsTo(`${T}/c1/accept`)).toHaveLength(1)
    service.answer(`${T}/c1/hangup`, null, 200, 'POST')
    await vi.advanceTimersByTimeAsync(CALL_TIMERS.leaveRetriesMs[0])
    await leaving
    expect(service.callsTo(`${T}/c1/hangup`)).toHaveLength(2)
    expect(warn).not.toHaveBeenCalledWith('[call] leave failed, gave up resending', expect.anything())
  })

  it('reconcile rejoins an active call this device accepted before a reload', async () => {
    const store = useCallStore()
    service.answer(`${T}/active`, { call: record({ state: 'active', caller_id: 'bob', callee_id: ME, callee_device: 'this-device' }) })
    service.answer(`${T}/c1/accept`, { call: record({ state: 'active', caller_id: 'bob', callee_id: ME }), livekit: media }, 200, 'POST')
    await store.reconcile()
    await settle()
    expect(store.phase).toBe('connecting')
    expect(lastLeg().asked).toContain('connect wss://media.example room-token')
  })

  it('reconcile does not reset an outgoing call whose start request is still running', async () => {
    const store = useCallStore()
    service.answer(T, { call: record(), livekit: media }, 200, 'POST')
    service.hold(T, 'POST')
    const started = store.startDirect('d1', person('bob'))
    await settle()
    service.answer(`${T}/active`, { call: null })
    await store.reconcile()
    expect(store.phase).toBe('outgoing')
    service.release(T, 'POST')
    await started
    expect(store.phase).toBe('outgoing')
    expect(store.call?.id).toBe('c1')
  })

  it('a leave while the start runs sends nothing at once, and the late answer is cancelled', async () => {
    const store = useCallStore()
    service.answer(T, { call: record(), livekit: media }, 200, 'POST')
    service.answer(`${T}/c1/cancel`, null, 200, 'POST')
    service.hold(T, 'POST')
    const started = store.startDirect('d1', person('bob'))
    await settle()
    await store.leave()
    expect(service.calls.map((c) => c.path)).toEqual([T])
    service.release(T, 'POST')
    await started
    await settle()
    expect(service.calls.map((c) => c.path)).toEqual([T, `${T}/c1/cancel`])
    expect(store.phase).toBe('idle')
  })

  it.each([
    [503, 4],
    [404, 1],
  ])('a leave failing with %i is sent %i times in all', async (status, times) => {
    const store = useCallStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    service.answer(T, { call: record({ is_group: true, state: 'active', callee_id: null, channel_id: 'g1' }), livekit: media }, 200, 'POST')
    service.answer(`${T}/c1/leave`, { error: 'no' }, status, 'POST')
    await store.startGroup('g1')
    const leaving = store.leave()
    await vi.advanceTimersByTimeAsync(11_000)
    await leaving
    expect(service.callsTo(`${T}/c1/leave`)).toHaveLength(times)
  })
})

describe('group calls', () => {
  const groupCall = (fields: Record<string, unknown> = {}) =>
    record({ id: 'g', channel_id: 'g1', is_group: true, state: 'active', caller_id: 'bob', callee_id: null, participant_ids: ['bob'], ...fields })

  it.each([
    ['the first participant\'s call rings', {}, 'all', false, true],
    ['not in a muted channel', {}, 'none', false, false],
    ['not when somebody else already joined', { participant_ids: ['bob', 'carol'] }, 'all', false, false],
    ['not for its own caller', { caller_id: ME, participant_ids: [ME] }, 'all', false, false],
    ['not when the channel already had a live call', {}, 'all', true, false],
  ])('an invitation: %s', async (_name, fields, notify, hadLive, rings_) => {
    useChannelsStore().channels = [channel('g1', { notify_level: notify as never })]
    if (hadLive) receive('call_updated', { channel_id: 'g1', call: groupCall({ id: 'older' }) })
    receive('call_updated', { channel_id: 'g1', call: groupCall(fields) })
    expect(useCallStore().phase).toBe(rings_ ? 'incoming' : 'idle')
  })

  it('an invitation stops after 30 s, or when the user joins from another device', async () => {
    useChannelsStore().channels = [channel('g1')]
    const store = useCallStore()
    receive('call_updated', { channel_id: 'g1', call: groupCall() })
    await vi.advanceTimersByTimeAsync(CALL_TIMERS.invitationMs)
    expect(store.phase).toBe('idle')
    expect(rings.log).toContain('stop g unanswered')
    receive('call_updated', { channel_id: 'g1', call: null })
    receive('call_updated', { channel_id: 'g1', call: groupCall() })
    expect(store.phase).toBe('incoming')
    receive('call_updated', { channel_id: 'g1', call: groupCall({ participant_ids: ['bob', ME] }) })
    expect(store.phase).toBe('idle')
    expect(rings.log).toContain('stop g elsewhere')
  })

  it('joining a call that is not in the live list yet asks the service for the channel\'s call first', async () => {
    const store = useCallStore()
    service.answer(`${T}/live?channel_id=g1`, { call: groupCall() })
    service.answer(`${T}/g/join`, { call: groupCall({ participant_ids: ['bob', ME] }), livekit: media }, 200, 'POST')
    await store.join('g', false, false, 'g1')
    expect(store.channelId).toBe('g1')
    expect(store.phase).toBe('connecting')
    expect(service.calls.map((c) => c.path)).toEqual([`${T}/live?channel_id=g1`, `${T}/g/join`])
  })

  it('joining while in another call asks to switch first', async () => {
    const store = useCallStore()
    service.answer(T, { call: groupCall({ id: 'mine', channel_id: 'g2', caller_id: ME }), livekit: media }, 200, 'POST')
    await store.startGroup('g2')
    receive('call_updated', { channel_id: 'g1', call: groupCall({ participant_ids: ['bob', 'carol'] }) })
    await store.join('g')
    expect(store.switchTo).toBe('g')
    expect(store.call?.id).toBe('mine')
  })
})

describe('media controls', () => {
  it('mute, camera, screen share and taking over a presentation go to the leg', async () => {
    const store = useCallStore()
    service.answer(T, { call: record({ is_group: true, state: 'active', callee_id: null, channel_id: 'g1' }), livekit: media }, 200, 'POST')
    await store.startGroup('g1')
    roomConnects(false)
    store.toggleMute()
    await store.toggleCamera()
    expect(store.speakerOn).toBe(true)
    lastLeg().callbacks.onParticipants([participant('me:x', true), { ...participant('bob:y'), screenShareEnabled: true, screenTrack: { paintsCanvas: true, attach: () => {}, detach: () => {} } }])
    await store.toggleScreenShare()
    expect(store.takeOverFrom).toBe('bob')
    await store.confirmTakeOver()
    expect(store.takeOverFrom).toBeNull()
    lastLeg().fail.setScreenShareEnabled = new Error('screen-failed')
    await store.confirmTakeOver()
    expect(store.error).toEqual({ message: 'calls.screenShareFailed' })
    expect(lastLeg().asked.slice(2)).toEqual(['setMicEnabled false', 'setCameraEnabled true', 'setScreenShareEnabled true', 'setScreenShareEnabled true'])
  })
})
