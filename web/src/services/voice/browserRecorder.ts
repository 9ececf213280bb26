// The web view's microphone and media recorder as the recorder's backend, with an analyser for the
// live amplitude. On the desktop the finished recording is converted to M4A.
import { isDesktop } from '@/services/platform/bridge'
import { VoiceError } from './voiceError'
import { ANALYSER_FFT_SIZE } from './voiceRules'
import { needsConversion, toM4a } from './toM4a'

export interface BackendRecording {
  blob: Blob
  duration: number
  mimeType: string
  size: number
}

export interface RecorderBackend {
  ensurePermission(): Promise<void>
  start(): Promise<void>
  stop(): Promise<BackendRecording>
  cancel(): Promise<void>
  /** 0..1 from the analyser; 0 without one. */
  amplitude(): number
}

export const FALLBACK_TYPE = 'audio/webm'
const CANDIDATE_TYPES = ['audio/webm;codecs=opus', 'audio/ogg;codecs=opus', 'audio/mp4', 'audio/webm', 'audio/ogg']

const REFUSED = new Set(['NotAllowedError', 'SecurityError', 'PermissionDeniedError'])
const MISSING = new Set(['NotFoundError', 'OverconstrainedError'])

/** A refused microphone request as the recorder's error. */
export function microphoneError(error: unknown): VoiceError {
  const name = error instanceof Error || (typeof DOMException !== 'undefined' && error instanceof DOMException) ? (error as Error).name : ''
  const message = error instanceof Error ? error.message : String(error)
  if (REFUSED.has(name)) return new VoiceError('permission-denied', message)
  if (MISSING.has(name)) return new VoiceError('no-microphone', message)
  return new VoiceError('record-failed', `${name}: ${message}`)
}

/** The microphone's stream, or the voice error that says why there is none. */
export async function openMicrophone(env: { mediaDevices(): MediaDevices | undefined; secure(): boolean }): Promise<MediaStream> {
  const devices = env.mediaDevices()
  if (!devices?.getUserMedia) {
    if (!env.secure()) throw new VoiceError('insecure-context')
    throw new VoiceError('record-failed', 'getUserMedia is unavailable on this origin')
  }
  try {
    return await devices.getUserMedia({ audio: true })
  } catch (error) {
    throw microphoneError(error)
  }
}

let warmed: Promise<unknown> | null = null

/**
 * The web view sets up its capture devices on the first device request, which takes seconds: done
 * at the press, the first note would lose its start. Listing the devices does that set-up without
 * opening the microphone (nothing is captured, nothing asked), so the composer asks for it when it
 * shows the record button. Once per page; a failure only leaves the first press slower.
 */
export function warmMicrophone(devices: MediaDevices | undefined = typeof navigator === 'undefined' ? undefined : navigator.mediaDevices): Promise<unknown> {
  warmed ??= devices?.enumerateDevices ? devices.enumerateDevices().catch(() => undefined) : Promise.resolve()
  return warmed
}

/** Root mean square of the analyser's time-domain bytes, doubled and capped at 1. */
export function amplitudeOf(bytes: Uint8Array): number {
  if (bytes.length === 0) return 0
  let sum = 0
  for (const b of bytes) {
    const v = (b - 128) / 128
    sum += v * v
  }
  return Math.min(1, Math.sqrt(sum / bytes.length) * 2)
}

export interface BrowserRecorderEnv {
  mediaDevices(): MediaDevices | undefined
  secure(): boolean
  isTypeSupported(type: string): boolean
  makeRecorder(stream: MediaStream, mimeType?: string): MediaRecorder
  makeAudioContext(): AudioContext | null
  desktop(): boolean
  convert(blob: Blob): Promise<Blob>
  now(): number
}

const browserEnv: BrowserRecorderEnv = {
  mediaDevices: () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices),
  secure: () => typeof window !== 'undefined' && window.isSecureContext,
  isTypeSupported: (type) => typeof MediaRecorder !== 'undefined' && MediaRecorder.isTypeSupported(type),
  makeRecorder: (stream, mimeType) => new MediaRecorder(stream, mimeType ? { mimeType } : undefined),
  makeAudioContext: () => {
    const Context = typeof window === 'undefined' ? undefined : (window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext)
    try {
      return Context ? new Context() : null
    } catch {
      return null
    }
  },
  desktop: isDesktop,
  convert: (blob) => toM4a(blob),
  now: () => Date.now(),
}

export function createBrowserRecorder(env: BrowserRecorderEnv = browserEnv): RecorderBackend {
  let stream: MediaStream | null = null
  let recorder: MediaRecorder | null = null
  let context: AudioContext | null = null
  let analyser: AnalyserNode | null = null
  let buffer = new Uint8Array(0)
  let chunks: Blob[] = []
  let startedAt = 0

  function release(): void {
    for (const track of stream?.getTracks() ?? []) track.stop()
    stream = null
    void context?.close().catch(() => undefined)
    context = null
    analyser = null
    recorder = null
  }

  async function start(): Promise<void> {
    stream = await openMicrophone(env)
    const type = CANDIDATE_TYPES.find((candidate) => env.isTypeSupported(candidate))
    chunks = []
    try {
      const next = env.makeRecorder(stream, type)
      next.ondataavailable = (event: BlobEvent) => {
        if (event.data && event.data.size > 0) chunks.push(event.data)
      }
      next.start()
      recorder = next
    } catch (error) {
      console.warn('[voice] the recorder did not start:', String(error))
      release()
      throw new VoiceError('record-failed', 'could not start the recorder')
    }
    startedAt = env.now()
    context = env.makeAudioContext()
    if (context) {
      try {
        analyser = context.createAnalyser()
        analyser.fftSize = ANALYSER_FFT_SIZE
        context.createMediaStreamSource(stream).connect(analyser)
        buffer = new Uint8Array(analyser.fftSize)
      } catch {
        analyser = null
      }
    }
  }

  async function stop(): Promise<BackendRecording> {
    const running = recorder
    if (!running) throw new VoiceError('record-failed', 'not recording')
    const duration = env.now() - startedAt
    if (running.state !== 'inactive') {
      await new Promise<void>((done) => {
        running.addEventListener('stop', () => done(), { once: true })
        running.stop()
      })
    }
    const type = running.mimeType || FALLBACK_TYPE
    let blob = new Blob(chunks, { type })
    chunks = []
    release()
    if (env.desktop() && needsConversion(blob.type)) blob = await env.convert(blob)
    return { blob, duration, mimeType: blob.type || type, size: blob.size }
  }

  async function cancel(): Promise<void> {
    const running = recorder
    if (running) {
      running.ondataavailable = null
      if (running.state !== 'inactive') running.stop()
    }
    chunks = []
    release()
  }

  function amplitude(): number {
    if (!analyser) return 0
    analyser.getByteTimeDomainData(buffer)
    return amplitudeOf(buffer)
  }

  return { ensurePermission: async () => undefined, start, stop, cancel, amplitude }
}
