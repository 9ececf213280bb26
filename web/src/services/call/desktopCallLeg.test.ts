import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { channelIdOf, installFakeDesktopBridge, type FakeDesktopBridge } from '@/services/platform/testing/fakeDesktopBridge'
import { isVoiceError } from '@/services/voice/voiceError'
import type { CallParticipant, LegCallbacks } from './callLegTypes'
import { desktopCallLeg } from './desktopCallLeg'

let bridge: FakeDesktopBridge
const settle = () => new Promise((r) => setTimeout(r, 0))

function recorder() {
  const seen = { participants: [] as CallParticipant[][], states: [] as string[], qualities: [] as number[] }
  const callbacks: LegCallbacks = {
    onParticipants: (list) => seen.participants.push(list),
    onState: (state) => seen.states.push(state),
    onLocalQuality: (q) => seen.qualities.push(q),
    onProfile: () => undefined,
  }
  return { seen, callbacks }
}

const view = (identity: string, fields: Record<string, unknown> = {}) => ({
  identity,
  userId: identity.split(':')[0],
  name: identity,
  isLocal: false,
  micEnabled: true,
  cameraEnabled: false,
  speaking: false,
  quality: 2,
  screenShareEnabled: false,
  ...fields,
})

beforeEach(() => {
  bridge = installFakeDesktopBridge()
})
afterEach(() => {
  bridge.remove()
  vi.restoreAllMocks()
})

describe('desktopCallLeg', () => {
  it('sends the call commands with one frames channel and reports the events', async () => {
    const { seen, callbacks } = recorder()
    const leg = desktopCallLeg(callbacks)
    await leg.openMicrophone()
    await leg.connect('ws://127.0.0.1:7880', 'secret')
    await leg.setCameraEnabled(true)
    await leg.setScreenShareEnabled(true)
    expect(bridge.commands()).toEqual(['call_open_microphone', 'call_connect', 'call_set_camera', 'call_set_screen_share'])
    const channels = bridge.calls.slice(1).map((c) => channelIdOf(c.args, 'frames'))
    expect(new Set(channels).size).toBe(1)
    expect(bridge.calls[1].args).toMatchObject({ url: 'ws://127.0.0.1:7880', token: 'secret' })

    bridge.fire('call-leg-state', 'connected')
    bridge.fire('call-leg-state', 'sideways')
    bridge.fire('call-leg-quality', 3)
    bridge.fire('call-leg-participants', [
      view('me:laptop', { isLocal: true, cameraEnabled: true }),
      view('bob:phone', { cameraEnabled: true, screenShareEnabled: true }),
      { nonsense: true },
    ])
    expect(seen.states).toEqual(['connected'])
    expect(seen.qualities).toEqual([3])
    const [me, bob] = seen.participants[0]
    expect(seen.participants[0]).toHaveLength(2)
    expect(me.videoTrack).not.toBeNull()
    expect(me.screenTrack).toBeNull()
    expect(bob.videoTrack).not.toBe(me.videoTrack)
    expect(bob.screenTrack).not.toBe(bob.videoTrack)
    bridge.fire('call-leg-participants', [view('bob:phone', { cameraEnabled: true })])
    expect(seen.participants[1][0].videoTrack).toBe(bob.videoTrack)
  })

  it('hands each tile to the painter of its key and drops malformed ones', async () => {
    const { seen, callbacks } = recorder()
    const leg = desktopCallLeg(callbacks)
    await leg.connect('ws://m', 't')
    bridge.fire('call-leg-participants', [view('bob', { cameraEnabled: true })])
    const painter = seen.participants[0][0].videoTrack as unknown as { paint: (b: Blob) => void }
    const paint = vi.spyOn(painter, 'paint')
    const channel = channelIdOf(bridge.calls[0].args, 'frames')
    bridge.deliver(channel, new Uint8Array([3, 98, 111, 98, 0xff, 0xd8]))
    bridge.deliver(channel, new Uint8Array([9, 98, 111, 98]))
    bridge.deliver(channel, 'not bytes')
    expect(paint).toHaveBeenCalledTimes(1)
    expect(paint.mock.calls[0][0].type).toBe('image/jpeg')
    expect(paint.mock.calls[0][0].size).toBe(2)
  })

  it('reads the device codes as a VoiceError, passes other texts, swallows a cancelled screen pick', async () => {
    const leg = desktopCallLeg(recorder().callbacks)
    bridge.answer('call_open_microphone', () => Promise.reject('no-microphone'))
    bridge.answer('call_set_camera', () => Promise.reject('record-failed'))
    bridge.answer('call_connect', () => Promise.reject('the room refused'))
    bridge.answer('call_set_screen_share', () => Promise.reject('screen-cancelled'))
    const mic = await leg.openMicrophone().catch((e) => e)
    expect(isVoiceError(mic) && mic.code).toBe('no-microphone')
    const camera = await leg.setCameraEnabled(true).catch((e) => e)
    expect(isVoiceError(camera) && camera.code).toBe('record-failed')
    const connect = await leg.connect('ws://m', 't').catch((e) => e)
    expect(isVoiceError(connect)).toBe(false)
    expect(connect.message).toBe('the room refused')
    await expect(leg.setScreenShareEnabled(true)).resolves.toBeUndefined()
  })

  it('after close it reports nothing more, and failures of the commands nobody awaits are caught', async () => {
    const { seen, callbacks } = recorder()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    bridge.answer('call_set_mic', () => Promise.reject('no leg'))
    bridge.answer('call_close', () => Promise.reject('no leg'))
    const leg = desktopCallLeg(callbacks)
    await leg.setMicEnabled(false)
    await settle()
    leg.close()
    await settle()
    bridge.fire('call-leg-state', 'connected')
    bridge.fire('call-leg-participants', [view('bob')])
    expect(seen.states).toEqual([])
    expect(seen.participants).toEqual([])
    expect(bridge.commands()).toEqual(['call_set_mic', 'call_close'])
    expect(warn).toHaveBeenCalledTimes(2)
  })
})
