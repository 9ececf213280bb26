// The desktop's recorder backend: the microphone's samples taken through the web view's audio
// graph into a WAV file, which the program converts to M4A. This engine's media recorder yields
// no audio here, so the page records the raw sound and the native converter encodes it.
import { amplitudeOf, openMicrophone, type BackendRecording, type RecorderBackend } from './browserRecorder'
import { toM4a } from './toM4a'
import { VoiceError } from './voiceError'
import { ANALYSER_FFT_SIZE } from './voiceRules'
import { downsample, encodeWav } from './wavEncoding'

export interface PcmRecorderEnv {
  mediaDevices(): MediaDevices | undefined
  secure(): boolean
  makeAudioContext(): AudioContext | null
  convert(blob: Blob): Promise<Blob>
  now(): number
  sleep(ms: number): Promise<void>
}

const pcmEnv: PcmRecorderEnv = {
  mediaDevices: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
  secure: () => typeof window !== 'undefined' && window.isSecureContext,
  makeAudioContext: () => {
    try {
      return typeof AudioContext === 'undefined' ? null : new AudioContext()
    } catch {
      return null
    }
  },
  convert: (blob) => toM4a(blob),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
}

const BLOCK = 4096
const TAIL_MAX_MS = 500

/** Root mean square of float samples, doubled and capped at 1, like the analyser's level. */
export function samplesLevel(samples: Float32Array): number {
  if (samples.length === 0) return 0
  let sum = 0
  for (const v of samples) sum += v * v
  return Math.min(1, Math.sqrt(sum / samples.length) * 2)
}

export function createPcmRecorder(env: PcmRecorderEnv = pcmEnv): RecorderBackend {
  let stream: MediaStream | null = null
  let context: AudioContext | null = null
  let analyser: AnalyserNode | null = null
  let processor: ScriptProcessorNode | null = null
  let buffer = new Uint8Array(0)
  let chunks: Float32Array[] = []
  let startedAt = 0
  let latest: Float32Array | null = null
  let blockArrived: (() => void) | null = null

  function release(): void {
    if (processor) processor.onaudioprocess = null
    processor?.disconnect()
    processor = null
    latest = null
    for (const track of stream?.getTracks() ?? []) track.stop()
    stream = null
    void context?.close().catch(() => undefined)
    context = null
    analyser = null
  }

  async function start(): Promise<void> {
    stream = await openMicrophone(env)
    chunks = []
    try {
      context = env.makeAudioContext()
      if (!context) throw new Error('no audio context')
      const source = context.createMediaStreamSource(stream)
      analyser = context.createAnalyser()
      analyser.fftSize = ANALYSER_FFT_SIZE
      buffer = new Uint8Array(analyser.fftSize)
      source.connect(analyser)
      processor = context.createScriptProcessor(BLOCK, 1, 1)
      processor.onaudioprocess = (event) => {
        latest = new Float32Array(event.inputBuffer.getChannelData(0))
        chunks.push(latest)
        blockArrived?.()
      }
      // The processor runs only when it reaches the output; a silent gain keeps the sound off the speakers.
      const mute = context.createGain()
      mute.gain.value = 0
      source.connect(processor)
      processor.connect(mute)
      // The engine pulls only nodes that lead to the output, the analyser too.
      analyser.connect(mute)
      mute.connect(context.destination)
      if (context.state === 'suspended') await context.resume()
      startedAt = env.now()
    } catch (error) {
      console.warn('[voice] the recorder did not start:', String(error))
      release()
      throw new VoiceError('record-failed', 'could not start the recorder')
    }
  }

  // The sound up to the release is still on its way: in the capture device's buffers, then in the
  // processor's block. One block more was not enough (notes came out 0.2-0.4 s short of the hold):
  // blocks are taken until they hold as much sound as was held, for half a second at most.
  async function takeTail(rate: number, heldMs: number): Promise<void> {
    const recordedMs = () => (chunks.reduce((sum, chunk) => sum + chunk.length, 0) / rate) * 1000
    const blockMs = Math.ceil((BLOCK / rate) * 1000) + 20
    const deadline = env.now() + TAIL_MAX_MS
    try {
      while (recordedMs() < heldMs) {
        const left = deadline - env.now()
        if (left <= 0) return
        await Promise.race([new Promise<void>((resolve) => (blockArrived = resolve)), env.sleep(Math.min(blockMs, left))])
      }
    } finally {
      blockArrived = null
    }
  }

  async function stop(): Promise<BackendRecording> {
    if (!processor || !context) throw new VoiceError('record-failed', 'not recording')
    const rate = context.sampleRate
    // Held time, as the user saw it run; the audio graph may deliver its first block late.
    const duration = env.now() - startedAt
    await takeTail(rate, duration)
    const taken = chunks
    chunks = []
    release()
    const { samples, rate: fileRate } = downsample(taken, rate)
    console.info(`[voice] ${taken.length} blocks at ${rate} Hz, level ${samplesLevel(samples).toFixed(3)}, ${duration} ms held, ${Math.round((samples.length / fileRate) * 1000)} ms taken`)
    const wav = samples.length > 0 ? encodeWav(samples, fileRate) : new Blob([], { type: 'audio/wav' })
    const blob = await env.convert(wav)
    return { blob, duration, mimeType: blob.type || 'audio/wav', size: blob.size }
  }

  async function cancel(): Promise<void> {
    chunks = []
    release()
  }

  function amplitude(): number {
    // The samples themselves when they flow; the analyser only before the first block.
    if (latest) return samplesLevel(latest)
    if (!analyser) return 0
    analyser.getByteTimeDomainData(buffer)
    return amplitudeOf(buffer)
  }

  return { ensurePermission: async () => undefined, start, stop, cancel, amplitude }
}
