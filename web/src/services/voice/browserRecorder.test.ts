import { describe, expect, it, vi } from 'vitest'
import { amplitudeOf, createBrowserRecorder, microphoneError, warmMicrophone, type BrowserRecorderEnv } from './browserRecorder'
import { needsConversion, toM4a } from './toM4a'

const named = (name: string, message = 'no') => Object.assign(new Error(message), { name })

describe('microphone refusals', () => {
  it.each([
    ['NotAllowedError', 'permission-denied'],
    ['SecurityError', 'permission-denied'],
    ['PermissionDeniedError', 'permission-denied'],
    ['NotFoundError', 'no-microphone'],
    ['OverconstrainedError', 'no-microphone'],
    ['NotReadableError', 'record-failed'],
  ])('%s -> %s', (name, code) => {
    expect(microphoneError(named(name)).code).toBe(code)
  })

  it('keeps the name and message of an unknown failure', () => {
    expect(microphoneError(named('AbortError', 'device lost')).message).toBe('AbortError: device lost')
  })
})

describe('amplitudeOf', () => {
  it.each([
    ['silence', new Uint8Array(8).fill(128), 0],
    ['a quarter swing', Uint8Array.from([160, 96, 160, 96]), 0.5],
    ['full swing, capped', Uint8Array.from([255, 0, 255, 0]), 1],
    ['nothing', new Uint8Array(0), 0],
  ])('%s', (_name, bytes, level) => {
    expect(amplitudeOf(bytes)).toBeCloseTo(level, 2)
  })
})

describe('conversion to M4A', () => {
  it.each([
    ['audio/webm;codecs=opus', true],
    ['audio/mp4', true],
    ['audio/mp4;codecs=mp4a.40.2', false],
  ])('%s needs conversion: %s', (type, needed) => {
    expect(needsConversion(type)).toBe(needed)
  })

  const webm = new Blob([new Uint8Array([1, 2, 3])], { type: 'audio/webm' })
  it.each([
    ['answered bytes', async () => new Uint8Array([9, 9]), 'audio/mp4', 2],
    ['failed', async () => Promise.reject('the encoder timed out'), 'audio/webm', 3],
    ['answered nothing', async () => new Uint8Array(0), 'audio/webm', 3],
  ])('a conversion that %s', async (_name, call, type, size) => {
    const out = await toM4a(webm, call)
    expect([out.type, out.size]).toEqual([type, size])
  })

  it('sends the recording bytes as the raw body and never calls for an empty recording', async () => {
    const call = vi.fn(async () => new Uint8Array([7]))
    await toM4a(webm, call)
    expect(call).toHaveBeenCalledWith('voice_to_m4a', new Uint8Array([1, 2, 3]))
    call.mockClear()
    await toM4a(new Blob([], { type: 'audio/webm' }), call)
    expect(call).not.toHaveBeenCalled()
  })
})

/** A stand-in for the web view's recorder that emits its chunks when stopped. */
class FakeMediaRecorder extends EventTarget {
  state = 'inactive'
  ondataavailable: ((e: { data: Blob }) => void) | null = null
  constructor(readonly mimeType: string, private fail = false) {
    super()
  }
  start() {
    if (this.fail) throw new Error('cannot')
    this.state = 'recording'
  }
  stop() {
    this.ondataavailable?.({ data: new Blob([new Uint8Array(700)]) })
    this.ondataavailable?.({ data: new Blob([]) })
    this.state = 'inactive'
    this.dispatchEvent(new Event('stop'))
  }
}

function env(over: Partial<BrowserRecorderEnv> = {}) {
  const stopped: string[] = []
  const stream = { getTracks: () => [{ stop: () => stopped.push('track') }] } as unknown as MediaStream
  let t = 1000
  const base: BrowserRecorderEnv = {
    mediaDevices: () => ({ getUserMedia: async () => stream }) as unknown as MediaDevices,
    secure: () => true,
    isTypeSupported: (type) => type === 'audio/mp4',
    makeRecorder: (_s, type) => new FakeMediaRecorder(type ?? '') as unknown as MediaRecorder,
    makeAudioContext: () => null,
    desktop: () => true,
    convert: async () => new Blob([new Uint8Array(600)], { type: 'audio/mp4' }),
    now: () => (t += 1500),
  }
  return { env: { ...base, ...over }, stopped }
}

describe('browser recorder', () => {
  it('records with the first supported type, converts on the desktop and releases the microphone', async () => {
    const { env: e, stopped } = env()
    const backend = createBrowserRecorder(e)
    await backend.start()
    const made = await backend.stop()
    expect(made).toMatchObject({ duration: 1500, mimeType: 'audio/mp4', size: 600 })
    expect(stopped).toEqual(['track'])
  })

  it('keeps the recording as recorded off the desktop', async () => {
    const { env: e } = env({ desktop: () => false, isTypeSupported: (t) => t === 'audio/webm;codecs=opus' })
    const backend = createBrowserRecorder(e)
    await backend.start()
    expect(await backend.stop()).toMatchObject({ mimeType: 'audio/webm;codecs=opus', size: 700 })
  })

  it.each<[string, Partial<BrowserRecorderEnv>, string]>([
    ['no microphone access on an insecure page', { mediaDevices: () => undefined, secure: () => false }, 'insecure-context'],
    ['no microphone access on a secure page', { mediaDevices: () => undefined }, 'record-failed'],
    ['a refused microphone', { mediaDevices: (): MediaDevices => ({ getUserMedia: () => Promise.reject(named('NotAllowedError')) }) as unknown as MediaDevices }, 'permission-denied'],
    ['a recorder that cannot start', { makeRecorder: () => new FakeMediaRecorder('audio/mp4', true) as unknown as MediaRecorder }, 'record-failed'],
  ])('%s', async (_name, over, code) => {
    const { env: e, stopped } = env(over)
    const backend = createBrowserRecorder(e)
    await expect(backend.start()).rejects.toMatchObject({ code })
    if (code === 'record-failed' && _name.includes('recorder')) expect(stopped).toEqual(['track'])
  })

  it('stop without a recording fails; cancel drops the chunks', async () => {
    const { env: e, stopped } = env()
    const backend = createBrowserRecorder(e)
    await expect(backend.stop()).rejects.toMatchObject({ code: 'record-failed', message: 'not recording' })
    await backend.start()
    await backend.cancel()
    expect(stopped).toEqual(['track'])
    await expect(backend.stop()).rejects.toMatchObject({ code: 'record-failed' })
  })
})

describe('warmMicrophone', () => {
  it('lists the devices once per page and opens no microphone', async () => {
    const calls: string[] = []
    const devices = {
      enumerateDevices: async () => void calls.push('list'),
      getUserMedia: async () => void calls.push('open'),
    } as unknown as MediaDevices
    await Promise.all([warmMicrophone(devices), warmMicrophone(devices)])
    await warmMicrophone(devices)
    expect(calls).toEqual(['list'])
  })
})
