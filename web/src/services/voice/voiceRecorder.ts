// One recording at a time over a backend: the state, the amplitude samples every 100 ms, one retry
// of a failed start, and the stop by itself at five minutes.
import { isDesktop } from '@/services/platform/bridge'
import { createBrowserRecorder, type RecorderBackend } from './browserRecorder'
import { createPcmRecorder } from './pcmRecorder'
import { isVoiceError, VoiceError } from './voiceError'
import { AMPLITUDE_EVERY_MS, LONGEST_MS, waveformBars, type Recording } from './voiceRules'

export type RecorderState = 'idle' | 'requesting' | 'recording' | 'stopping'

export interface VoiceRecorderOptions {
  onAmplitude?: (sample: number) => void
  onAutoStop?: (recording: Recording) => void
  onAutoStopError?: (error: unknown) => void
  backend?: RecorderBackend
  now?: () => number
}

export interface VoiceRecorder {
  start(): Promise<void>
  stop(): Promise<Recording>
  cancel(): Promise<void>
  discard(recording: Recording | null | undefined): void
  getState(): RecorderState
  getDuration(): number
  getRecording(): Recording | null
}

/** Failures that a second attempt cannot mend. */
const FINAL = new Set(['permission-denied', 'insecure-context', 'no-microphone'])

export function createVoiceRecorder(options: VoiceRecorderOptions = {}): VoiceRecorder {
  const backend = options.backend ?? (isDesktop() ? createPcmRecorder() : createBrowserRecorder())
  const now = options.now ?? (() => Date.now())
  let state: RecorderState = 'idle'
  let startedAt = 0
  let samples: number[] = []
  let last: Recording | null = null
  let sampler: ReturnType<typeof setInterval> | null = null
  let limit: ReturnType<typeof setTimeout> | null = null
  let starting: Promise<void> | null = null

  function stopTimers(): void {
    if (sampler) clearInterval(sampler)
    if (limit) clearTimeout(limit)
    sampler = null
    limit = null
  }

  async function startBackend(): Promise<void> {
    try {
      await backend.start()
      return
    } catch (error) {
      if (isVoiceError(error) && FINAL.has(error.code)) throw error
      await backend.cancel().catch(() => undefined)
    }
    try {
      await backend.start()
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : 'unable to record audio'
      throw new VoiceError('record-failed', message)
    }
  }

  async function begin(): Promise<void> {
    try {
      await backend.ensurePermission()
    } catch (error) {
      state = 'idle'
      throw isVoiceError(error) ? error : new VoiceError('permission-denied')
    }
    try {
      await startBackend()
    } catch (error) {
      state = 'idle'
      throw error
    }
    state = 'recording'
    startedAt = now()
    sampler = setInterval(() => {
      const sample = backend.amplitude()
      samples.push(sample)
      options.onAmplitude?.(sample)
    }, AMPLITUDE_EVERY_MS)
    limit = setTimeout(() => {
      stop().then(
        (recording) => options.onAutoStop?.(recording),
        (error) => options.onAutoStopError?.(error),
      )
    }, LONGEST_MS)
  }

  async function start(): Promise<void> {
    if (state !== 'idle') throw new VoiceError('busy', `cannot start while ${state}`)
    state = 'requesting'
    samples = []
    last = null
    starting = begin()
    try {
      await starting
    } finally {
      starting = null
    }
  }

  async function settled(): Promise<void> {
    if (starting) await starting.catch(() => undefined)
  }

  async function stop(): Promise<Recording> {
    await settled()
    if (state !== 'recording') throw new VoiceError('record-failed', `cannot stop while ${state}`)
    const elapsed = now() - startedAt
    state = 'stopping'
    stopTimers()
    try {
      const made = await backend.stop()
      const recording: Recording = {
        blob: made.blob,
        duration: made.duration > 0 ? made.duration : elapsed,
        mimeType: made.mimeType,
        size: made.size,
        waveform: waveformBars(samples),
      }
      last = recording
      return recording
    } finally {
      samples = []
      state = 'idle'
    }
  }

  async function cancel(): Promise<void> {
    await settled()
    stopTimers()
    samples = []
    if (state === 'idle') return
    state = 'stopping'
    await backend.cancel().catch(() => undefined)
    state = 'idle'
  }

  function discard(recording: Recording | null | undefined): void {
    // Browser recordings are blobs in memory; dropping the reference frees them.
    if (recording && recording === last) last = null
  }

  return {
    start,
    stop,
    cancel,
    discard,
    getState: () => state,
    getDuration: () => (state === 'idle' ? 0 : state === 'requesting' ? 0 : now() - startedAt),
    getRecording: () => last,
  }
}
