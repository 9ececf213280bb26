// The numbers and pure rules of voice notes: lengths, sizes, waveform bars and file names.
import { VoiceError } from './voiceError'

export const SHORTEST_MS = 500
export const LONGEST_MS = 300_000
export const SMALLEST_BYTES = 512
export const WAVEFORM_BARS = 60
export const AMPLITUDE_EVERY_MS = 100
export const LIVE_SAMPLES = 40
export const TICK_EVERY_MS = 200
export const ANALYSER_FFT_SIZE = 512
export const CANCEL_DISTANCE_PX = 80
export const LOCK_DISTANCE_PX = 60
export const PLAYBACK_RATES = [1, 1.5, 2] as const
export const STALL_LIMIT_MS = 10_000

export interface Recording {
  blob?: Blob | null
  /** A file the mobile recorder left; the desktop never has one. */
  path?: string | null
  duration: number
  mimeType: string
  size: number
  waveform: number[]
}

/** Whole seconds sent with a note: rounded, 1..300. */
export function voiceSeconds(ms: number): number {
  const s = Math.round((Number.isFinite(ms) ? ms : 0) / 1000)
  return Math.min(LONGEST_MS / 1000, Math.max(1, s))
}

/** Averages the amplitude samples into at most `count` bars, scaled so the loudest is 1. */
export function waveformBars(samples: readonly number[], count = WAVEFORM_BARS): number[] {
  if (samples.length === 0) return []
  const bucket = Math.max(1, Math.floor(samples.length / count))
  const bars: number[] = []
  for (let i = 0; i < count && i * bucket < samples.length; i++) {
    const end = Math.min((i + 1) * bucket, samples.length)
    let sum = 0
    for (let j = i * bucket; j < end; j++) sum += Number.isFinite(samples[j]) ? samples[j] : 0
    bars.push(sum / (end - i * bucket))
  }
  const top = Math.max(0.001, ...bars)
  return bars.map((bar) => Math.min(1, bar / top))
}

/** Refuses a recording without audio, too short or too small to be a voice note. */
export function validateRecording(r: Pick<Recording, 'blob' | 'path' | 'duration' | 'size'>): void {
  if (!r.blob && !r.path) throw new VoiceError('unreadable', 'recording has neither a path nor a blob')
  if (!(r.duration >= SHORTEST_MS)) throw new VoiceError('too-short', `recording is ${r.duration}ms`)
  if (!(r.size >= SMALLEST_BYTES)) throw new VoiceError('empty', `recording is ${r.size} bytes`)
}

const TYPES_BY_EXTENSION: Record<string, string> = {
  m4a: 'audio/mp4',
  mp4: 'audio/mp4',
  webm: 'audio/webm',
  ogg: 'audio/ogg',
  opus: 'audio/ogg',
  mp3: 'audio/mpeg',
  wav: 'audio/wav',
}

/** The cache file name and type of a voice note by its URL's extension. */
export function voiceFileFor(url: string): { name: string; mimeType: string } {
  const path = url.split(/[?#]/, 1)[0]
  const last = path.slice(path.lastIndexOf('/') + 1)
  const dot = last.lastIndexOf('.')
  const extension = dot >= 0 ? last.slice(dot + 1).toLowerCase() : ''
  const mimeType = TYPES_BY_EXTENSION[extension]
  return mimeType ? { name: `voice.${extension}`, mimeType } : { name: 'voice.m4a', mimeType: 'audio/mp4' }
}

/** The name a recording is uploaded under, by its type. */
export function uploadNameFor(mimeType: string): string {
  const type = mimeType.toLowerCase()
  if (type.includes('mp4') || type.includes('m4a')) return 'recording.m4a'
  if (type.includes('ogg')) return 'recording.ogg'
  if (type.includes('webm')) return 'recording.webm'
  // The desktop's raw recording, when its conversion failed.
  if (type.includes('wav')) return 'recording.wav'
  return 'recording.opus'
}
