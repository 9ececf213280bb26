// The call's media in the program's native call leg: six call commands, three events, and the
// pictures as TileFrame messages on one raw frames channel per leg.
import { Channel, invoke, listen, type UnlistenFn } from '@/services/platform/bridge'
import { VoiceError } from '@/services/voice/voiceError'
import { createFramePainter, type FramePainter } from './framePainter'
import { decodeTileFrame, screenKey } from './tileFrame'
import { userIdOf, type CallLeg, type CallParticipant, type LegCallbacks, type LegState, type ParticipantView } from './callLegTypes'

const LEG_STATES: readonly string[] = ['connecting', 'connected', 'reconnecting', 'disconnected']

/** A command's failure text as the store reads it: the device codes become a VoiceError. */
export function legError(failure: unknown): Error {
  const text = typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure)
  if (text === 'no-microphone' || text === 'record-failed') return new VoiceError(text)
  return new Error(text)
}

function viewOf(value: unknown): ParticipantView | null {
  if (!value || typeof value !== 'object') return null
  const v = value as Record<string, unknown>
  if (typeof v.identity !== 'string') return null
  const identity = v.identity
  return {
    identity,
    userId: typeof v.userId === 'string' ? v.userId : userIdOf(identity),
    name: typeof v.name === 'string' ? v.name : '',
    isLocal: v.isLocal === true,
    micEnabled: v.micEnabled === true,
    cameraEnabled: v.cameraEnabled === true,
    speaking: v.speaking === true,
    quality: typeof v.quality === 'number' ? v.quality : 0,
    screenShareEnabled: v.screenShareEnabled === true,
  }
}

export function desktopCallLeg(callbacks: LegCallbacks): CallLeg {
  let closed = false
  const painters = new Map<string, FramePainter>()
  let frames: Channel<Uint8Array> | null = null

  const painter = (key: string) => {
    let found = painters.get(key)
    if (!found) painters.set(key, (found = createFramePainter()))
    return found
  }

  function framesChannel(): Channel<Uint8Array> {
    frames ??= new Channel<Uint8Array>((message) => {
      if (closed || !(message instanceof Uint8Array)) return
      const frame = decodeTileFrame(message)
      // A malformed message is dropped; the next one paints.
      if (frame) painter(frame.key).paint(new Blob([frame.jpeg as BlobPart], { type: 'image/jpeg' }))
    })
    return frames
  }

  function participantsOf(payload: unknown): CallParticipant[] {
    if (!Array.isArray(payload)) return []
    const list: CallParticipant[] = []
    for (const item of payload) {
      const view = viewOf(item)
      if (!view) continue
      const key = view.isLocal ? '' : view.identity
      list.push({
        ...view,
        videoTrack: view.cameraEnabled ? painter(key) : null,
        screenTrack: view.screenShareEnabled ? painter(screenKey(key)) : null,
      })
    }
    return list
  }

  const unlisteners: UnlistenFn[] = []
  const listening = Promise.all([
    listen<unknown>('call-leg-participants', (e) => !closed && callbacks.onParticipants(participantsOf(e.payload))),
    listen<unknown>('call-leg-state', (e) => {
      if (!closed && typeof e.payload === 'string' && LEG_STATES.includes(e.payload)) callbacks.onState(e.payload as LegState)
    }),
    listen<unknown>('call-leg-quality', (e) => !closed && typeof e.payload === 'number' && callbacks.onLocalQuality(e.payload)),
  ]).then((removers) => {
    if (closed) removers.forEach((remove) => remove())
    else unlisteners.push(...removers)
  })

  async function command(name: string, args?: Record<string, unknown>): Promise<void> {
    await listening
    try {
      await invoke(name, args)
    } catch (failure) {
      throw legError(failure)
    }
  }

  return {
    openMicrophone: () => command('call_open_microphone'),
    connect: (url, token) => command('call_connect', { url, token, frames: framesChannel() }),
    async setMicEnabled(on) {
      // The outcome is not awaited by anyone: a failure is only noted.
      command('call_set_mic', { enabled: on }).catch((e) => console.warn('[call] set microphone failed', e))
    },
    setCameraEnabled: (on) => command('call_set_camera', { enabled: on, frames: framesChannel() }),
    switchCamera: async () => undefined,
    async setScreenShareEnabled(on) {
      try {
        await command('call_set_screen_share', { enabled: on, frames: framesChannel() })
      } catch (e) {
        if (e instanceof Error && e.message === 'screen-cancelled') return
        throw e
      }
    },
    setPreferAudioOnly: () => undefined,
    close() {
      if (closed) return
      closed = true
      unlisteners.splice(0).forEach((remove) => remove())
      frames?.close()
      invoke('call_close').catch((e) => console.warn('[call] close failed', e))
    },
  }
}
