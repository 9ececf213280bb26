// The store `chatVoice`: records a voice note from the composer, validates it, shows it as a
// pending message, uploads it and sends it. A note that cannot go out (socket closed, upload
// failed) stays as a failed message whose recording the user can send again or discard.
import { defineStore } from 'pinia'
import { computed, reactive, ref } from 'vue'
import { isNetworkError } from '@/services/api/apiErrors'
import { isVoiceError, VoiceError, voiceCodeOf } from '@/services/voice/voiceError'
import type { VoiceRecorder, VoiceRecorderOptions } from '@/services/voice/voiceRecorder'
import { LIVE_SAMPLES, LONGEST_MS, TICK_EVERY_MS, uploadNameFor, validateRecording, voiceFileFor, voiceSeconds, type Recording } from '@/services/voice/voiceRules'
import { plugAuthPeers } from './authPeers'
import { productionVoiceDeps } from './chatVoiceDeps'

export type VoiceState = 'idle' | 'recording' | 'locked'

export interface VoiceUploadAnswer {
  url?: string | null
  duration?: number | null
}

export interface ChatVoiceDeps {
  makeRecorder(options: VoiceRecorderOptions): VoiceRecorder
  teamId(): string | null
  socketOpen(): boolean
  activeChannelId(): string
  viewingThreadId(): string
  isDraftDirect(): boolean
  ensureActiveChannel(): Promise<string | null>
  newId(): string
  addPendingVoice(id: string, seconds: number, waveform: number[], channelId: string, rootId?: string): void
  voicePlace(id: string): { channelId: string; threadRootId?: string } | null
  setVoiceStatus(id: string, status: 'pending' | 'failed'): void
  discardMessage(id: string): void
  sendVoiceFrame(id: string, voice: { url: string; duration: number; waveform: number[] }): boolean
  uploadProgress: Record<string, number>
  upload(team: string, file: Blob, seconds: number, fileName: string, onProgress: (percent: number) => void): Promise<VoiceUploadAnswer>
  adopt(url: string, file: Blob, name: string, mimeType: string): Promise<void>
  startVoicing(channelId: string): void
  stopVoicing(channelId: string): void
  startSending(channelId: string, id: string): void
  stopSending(channelId: string, id: string): void
  later(ms: number, run: () => void): void
}

interface FailedRecording {
  recording: Recording
  channelId: string
}

/** The code a failed upload shows: a voice error's own, offline for a lost connection, else upload-failed. */
export function uploadFailureCode(error: unknown): string {
  if (isVoiceError(error)) return error.code
  return isNetworkError(error) ? 'offline' : 'upload-failed'
}

export function createChatVoice(deps: ChatVoiceDeps) {
  const state = ref<VoiceState>('idle')
  const durationMs = ref(0)
  const liveWaveform = ref<number[]>([])
  const cancelIntent = ref(false)
  const cancelProgress = ref(0)
  const lastError = ref<{ code: string; nonce: number } | null>(null)
  const failedRecordings = reactive<Record<string, FailedRecording>>({})
  let nonce = 0
  let channelAtStart = ''
  let threadAtStart = ''
  let ticker: ReturnType<typeof setInterval> | null = null
  const uploading = new Set<string>()

  const recorder = deps.makeRecorder({
    onAmplitude: (sample) => {
      liveWaveform.value = [...liveWaveform.value, sample].slice(-LIVE_SAMPLES)
    },
    onAutoStop: (recording) => {
      endRecording()
      void send(recording)
    },
    onAutoStopError: () => {
      endRecording()
      fail('record-failed')
    },
  })

  const durationSeconds = computed(() => Math.floor(durationMs.value / 1000))
  const remainingMs = computed(() => Math.max(0, LONGEST_MS - durationMs.value))
  const isRecording = computed(() => state.value !== 'idle')
  const locked = computed(() => state.value === 'locked')

  function fail(code: string, error?: unknown): void {
    console.warn('[voice] failed:', code, error === undefined ? '' : String(error))
    lastError.value = { code, nonce: ++nonce }
  }

  function clearCancel(): void {
    cancelIntent.value = false
    cancelProgress.value = 0
  }

  function stopTicker(): void {
    if (ticker) clearInterval(ticker)
    ticker = null
  }

  function endRecording(): void {
    stopTicker()
    state.value = 'idle'
    clearCancel()
    if (channelAtStart) deps.stopVoicing(channelAtStart)
  }

  async function start(): Promise<void> {
    if (state.value !== 'idle') return
    durationMs.value = 0
    liveWaveform.value = []
    clearCancel()
    channelAtStart = deps.activeChannelId()
    threadAtStart = deps.viewingThreadId()
    state.value = 'recording'
    try {
      await recorder.start()
    } catch (error) {
      state.value = 'idle'
      fail(voiceCodeOf(error, 'record-failed'), error)
      return
    }
    // A cancel or stop that came while the microphone opened has already ended this recording.
    if ((state.value as VoiceState) === 'idle') return
    ticker = setInterval(() => (durationMs.value = recorder.getDuration()), TICK_EVERY_MS)
    if (channelAtStart) deps.startVoicing(channelAtStart)
  }

  function lock(): void {
    if (state.value !== 'recording') return
    state.value = 'locked'
    clearCancel()
  }

  function setCancelIntent(value: boolean): void {
    if (state.value === 'recording') cancelIntent.value = value
  }

  function setCancelProgress(value: number): void {
    if (state.value === 'recording') cancelProgress.value = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0))
  }

  async function stop(): Promise<void> {
    if (state.value === 'idle') return
    endRecording()
    let recording: Recording
    try {
      recording = await recorder.stop()
    } catch (error) {
      fail(voiceCodeOf(error, 'record-failed'), error)
      return
    }
    console.info('[voice] recorded', recording.duration, 'ms', recording.mimeType, recording.size, 'bytes')
    await send(recording)
  }

  async function cancel(): Promise<void> {
    if (state.value === 'idle') return
    endRecording()
    liveWaveform.value = []
    durationMs.value = 0
    await recorder.cancel()
  }

  async function send(recording: Recording): Promise<void> {
    try {
      validateRecording(recording)
    } catch (error) {
      recorder.discard(recording)
      fail(voiceCodeOf(error, 'record-failed'), error)
      return
    }
    let channelId = channelAtStart
    if (deps.isDraftDirect()) {
      try {
        channelId = (await deps.ensureActiveChannel()) || ''
      } catch {
        channelId = ''
      }
    }
    channelId ||= deps.activeChannelId()
    if (!channelId) {
      recorder.discard(recording)
      fail('record-failed')
      return
    }
    const id = deps.newId()
    deps.addPendingVoice(id, voiceSeconds(recording.duration), recording.waveform, channelId, threadAtStart || undefined)
    if (!deps.socketOpen()) {
      // Kept as a failed note: a short outage must not cost the user their recording.
      deps.setVoiceStatus(id, 'failed')
      failedRecordings[id] = { recording, channelId }
      fail('offline')
      return
    }
    await upload(id, recording, channelId)
  }

  async function upload(id: string, recording: Recording, channelId: string): Promise<void> {
    if (uploading.has(id)) return
    uploading.add(id)
    deps.uploadProgress[id] = 0
    deps.startSending(channelId, id)
    try {
      const team = deps.teamId()
      if (!team) throw new VoiceError('upload-failed', 'no team')
      const answer = await uploadRecording(team, recording, (percent) => {
        if (id in deps.uploadProgress) deps.uploadProgress[id] = Math.min(100, Math.max(0, percent))
      })
      if (!deps.sendVoiceFrame(id, { url: answer.url, duration: answer.duration, waveform: recording.waveform })) {
        throw new VoiceError('upload-failed', 'the message is gone')
      }
      delete failedRecordings[id]
      recorder.discard(recording)
      void deps.adopt(answer.url, answer.blob, answer.name, answer.mimeType).catch(() => undefined)
    } catch (error) {
      if (deps.voicePlace(id)) {
        deps.setVoiceStatus(id, 'failed')
        failedRecordings[id] = { recording, channelId }
      }
      fail(uploadFailureCode(error), error)
    } finally {
      uploading.delete(id)
      deps.stopSending(channelId, id)
      if (id in deps.uploadProgress) deps.uploadProgress[id] = 100
      deps.later(600, () => delete deps.uploadProgress[id])
    }
  }

  async function uploadRecording(team: string, recording: Recording, onProgress: (percent: number) => void) {
    let blob = recording.blob
    if (!blob) throw new VoiceError('unreadable', 'recording has neither a path nor a blob')
    if (recording.mimeType && blob.type !== recording.mimeType) blob = new Blob([blob], { type: recording.mimeType })
    if (blob.size === 0) throw new VoiceError('empty', 'recording is 0 bytes')
    const seconds = voiceSeconds(recording.duration)
    const answer = await deps.upload(team, blob, seconds, uploadNameFor(recording.mimeType || blob.type), onProgress)
    if (!answer?.url) throw new VoiceError('upload-failed', 'server returned no url')
    const file = voiceFileFor(answer.url)
    const duration = typeof answer.duration === 'number' && answer.duration > 0 ? answer.duration : seconds
    return { url: answer.url, duration, blob, name: file.name, mimeType: file.mimeType }
  }

  const hasFailedRecording = (id: string) => id in failedRecordings

  async function retryUpload(id: string): Promise<void> {
    const failed = failedRecordings[id]
    if (!failed || uploading.has(id)) return
    deps.setVoiceStatus(id, 'pending')
    if (!deps.socketOpen()) {
      deps.setVoiceStatus(id, 'failed')
      fail('offline')
      return
    }
    await upload(id, failed.recording, deps.voicePlace(id)?.channelId || failed.channelId)
  }

  function discardFailed(id: string): void {
    const failed = failedRecordings[id]
    if (!failed) return
    delete failedRecordings[id]
    recorder.discard(failed.recording)
    deps.discardMessage(id)
  }

  function reset(): void {
    if (state.value !== 'idle') void cancel()
    for (const id of Object.keys(failedRecordings)) {
      recorder.discard(failedRecordings[id].recording)
      delete failedRecordings[id]
    }
    state.value = 'idle'
    durationMs.value = 0
    liveWaveform.value = []
    clearCancel()
    lastError.value = null
  }

  return {
    state,
    durationMs,
    durationSeconds,
    remainingMs,
    liveWaveform,
    cancelIntent,
    cancelProgress,
    lastError,
    failedRecordings,
    isRecording,
    locked,
    start,
    stop,
    cancel,
    lock,
    setCancelIntent,
    setCancelProgress,
    hasFailedRecording,
    retryUpload,
    discardFailed,
    reset,
  }
}

export type ChatVoice = ReturnType<typeof createChatVoice>

export const useChatVoiceStore = defineStore('chatVoice', () => createChatVoice(productionVoiceDeps()))

plugAuthPeers({ resetTeamStores: () => useChatVoiceStore().reset() }, 'chatVoice')
