import { describe, expect, it } from 'vitest'
import { createPcmRecorder, samplesLevel, type PcmRecorderEnv } from './pcmRecorder'

/** An audio graph that records what is connected and lets the test deliver sample blocks. */
function fakeContext(rate = 48_000) {
  const links: string[] = []
  let processor: { onaudioprocess: ((e: unknown) => void) | null } | null = null
  const node = (name: string) => ({ connect: (to: { name: string }) => void links.push(`${name}->${to.name}`), disconnect() {}, name })
  const context = {
    sampleRate: rate,
    state: 'running',
    destination: { name: 'out' },
    closed: false,
    createMediaStreamSource: () => node('mic'),
    createAnalyser: () => ({ ...node('analyser'), fftSize: 0, getByteTimeDomainData: (b: Uint8Array) => b.fill(128) }),
    createScriptProcessor: () => (processor = { ...node('processor'), onaudioprocess: null }),
    createGain: () => ({ ...node('mute'), gain: { value: 1 } }),
    close: async () => void (context.closed = true),
    resume: async () => undefined,
  }
  const deliver = (samples: number[]) => processor?.onaudioprocess?.({ inputBuffer: { getChannelData: () => Float32Array.from(samples) } })
  return { context, links, deliver }
}

function env(over: Partial<PcmRecorderEnv> = {}) {
  const g = fakeContext()
  const stopped: string[] = []
  const converted: Blob[] = []
  let t = 0
  const stream = { getTracks: () => [{ stop: () => stopped.push('track') }] }
  const e: PcmRecorderEnv = {
    mediaDevices: () => ({ getUserMedia: async () => stream }) as unknown as MediaDevices,
    secure: () => true,
    makeAudioContext: () => g.context as unknown as AudioContext,
    convert: async (blob) => {
      converted.push(blob)
      return new Blob([new Uint8Array(900)], { type: 'audio/mp4' })
    },
    now: () => (t += 2000),
    sleep: () => Promise.resolve(),
    ...over,
  }
  return { e, g, stopped, converted }
}

describe('desktop recorder', () => {
  it('keeps the samples, answers the converted file with the held time and releases everything', async () => {
    const { e, g, stopped, converted } = env()
    const backend = createPcmRecorder(e)
    await backend.start()
    expect(g.links).toEqual(['mic->analyser', 'mic->processor', 'processor->mute', 'analyser->mute', 'mute->out'])
    expect(backend.amplitude()).toBe(0)
    g.deliver([0.5, -0.5, 0.5, -0.5, 0.5, -0.5])
    expect(backend.amplitude()).toBeCloseTo(1)
    const made = await backend.stop()
    expect(made).toEqual({ blob: expect.any(Blob), duration: 2000, mimeType: 'audio/mp4', size: 900 })
    // Six samples at 48 kHz become two at 16 kHz: a 44-byte header and 4 bytes of audio.
    expect([converted[0].type, converted[0].size]).toEqual(['audio/wav', 48])
    expect([stopped, g.context.closed]).toEqual([['track'], true])
  })

  // A clock the test sets; seconds of sound as 48 kHz blocks, kept as 16 kHz 16-bit WAV (44-byte header).
  const second = () => new Array<number>(48_000).fill(0.5)
  const wavOf = (seconds: number) => 44 + seconds * 16_000 * 2

  it('takes the blocks still on their way at the release until they hold the held time', async () => {
    let clock = 0
    const { e, g, converted } = env({ now: () => clock, sleep: () => new Promise(() => {}) })
    const backend = createPcmRecorder(e)
    await backend.start()
    g.deliver(second())
    clock = 3000
    const stopping = backend.stop()
    g.deliver(second())
    await new Promise((resolve) => setTimeout(resolve))
    g.deliver(second())
    expect((await stopping).duration).toBe(3000)
    expect(converted[0].size).toBe(wavOf(3))
  })

  it('stops waiting for the tail half a second after the release', async () => {
    let clock = 0
    const { e, g, converted } = env({ now: () => clock, sleep: async (ms) => void (clock += ms) })
    const backend = createPcmRecorder(e)
    await backend.start()
    g.deliver(second())
    clock = 3000
    await backend.stop()
    expect(clock - 3000).toBe(500)
    expect(converted[0].size).toBe(wavOf(1))
  })

  it('an unconverted recording stays WAV; stop without a start fails', async () => {
    const { e, g } = env({ convert: async (blob) => blob })
    const backend = createPcmRecorder(e)
    await expect(backend.stop()).rejects.toMatchObject({ code: 'record-failed', message: 'not recording' })
    await backend.start()
    g.deliver([0.1, 0.1, 0.1])
    expect((await backend.stop()).mimeType).toBe('audio/wav')
  })

  it.each<[string, Partial<PcmRecorderEnv>, string]>([
    ['no microphone access on an insecure page', { mediaDevices: () => undefined, secure: () => false }, 'insecure-context'],
    ['a refused microphone', { mediaDevices: (): MediaDevices => ({ getUserMedia: () => Promise.reject(Object.assign(new Error('no'), { name: 'NotAllowedError' })) }) as unknown as MediaDevices }, 'permission-denied'],
    ['no audio graph', { makeAudioContext: () => null }, 'record-failed'],
  ])('%s fails with %s', async (_name, over, code) => {
    const { e, stopped } = env(over)
    await expect(createPcmRecorder(e).start()).rejects.toMatchObject({ code })
    if (code === 'record-failed') expect(stopped).toEqual(['track'])
  })

  it('cancel drops the samples', async () => {
    const { e, g, converted } = env()
    const backend = createPcmRecorder(e)
    await backend.start()
    g.deliver([0.3])
    await backend.cancel()
    await expect(backend.stop()).rejects.toMatchObject({ code: 'record-failed' })
    expect(converted).toEqual([])
  })

  it.each([
    [[], 0],
    [[0, 0], 0],
    [[0.25, -0.25], 0.5],
    [[0.9, -0.9], 1],
  ])('level of %o is %s', (samples, level) => {
    expect(samplesLevel(Float32Array.from(samples))).toBeCloseTo(level)
  })
})
