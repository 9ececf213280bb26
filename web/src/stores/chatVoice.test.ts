import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { reactive } from 'vue'
import { httpFailure, NetworkError } from '@/services/api/apiErrors'
import { VoiceError } from '@/services/voice/voiceError'
import type { VoiceRecorder, VoiceRecorderOptions } from '@/services/voice/voiceRecorder'
import type { Recording } from '@/services/voice/voiceRules'
import { createChatVoice, type ChatVoiceDeps } from './chatVoice'

const waveform = Array.from({ length: 60 }, (_, i) => i / 60)
const recordingOf = (duration: number, over: Partial<Recording> = {}): Recording => ({
  blob: new Blob([new Uint8Array(4096)], { type: 'audio/mp4' }),
  duration,
  mimeType: 'audio/mp4',
  size: 4096,
  waveform,
  ...over,
})

function fakeRecorder() {
  const r = {
    options: {} as VoiceRecorderOptions,
    next: recordingOf(2000),
    startError: null as unknown,
    discarded: [] as Recording[],
    cancelled: 0,
    start: vi.fn(async () => {
      if (r.startError) throw r.startError
    }),
    stop: vi.fn(async () => r.next),
    cancel: vi.fn(async () => void r.cancelled++),
    discard: (rec: Recording | null | undefined) => void (rec && r.discarded.push(rec)),
    getState: () => 'idle' as const,
    getDuration: () => 1200,
    getRecording: () => null,
  }
  return r
}

interface Message {
  id: string
  status: string
  seconds: number
  channelId: string
  rootId?: string
}

function harness() {
  const recorder = fakeRecorder()
  const messages = new Map<string, Message>()
  const later: Array<() => void> = []
  const calls: string[] = []
  const uploads: Array<{ team: string; size: number; type: string; seconds: number; fileName: string }> = []
  const frames: Array<{ id: string; url: string; duration: number; waveform: number[] }> = []
  const state = { open: true, active: 'c1', thread: '', draft: false, uploadAnswer: (): unknown => ({ url: 'https://media.test/v/a1.m4a?sig=1', duration: 2 }) }
  let ids = 0
  const deps: ChatVoiceDeps = {
    makeRecorder: (options) => {
      recorder.options = options
      return recorder as unknown as VoiceRecorder
    },
    teamId: () => 't1',
    socketOpen: () => state.open,
    activeChannelId: () => state.active,
    viewingThreadId: () => state.thread,
    isDraftDirect: () => state.draft,
    ensureActiveChannel: async () => 'dm-new',
    newId: () => `local-${++ids}`,
    addPendingVoice: (id, seconds, _w, channelId, rootId) => void messages.set(id, { id, status: 'pending', seconds, channelId, rootId }),
    voicePlace: (id) => (messages.has(id) ? { channelId: messages.get(id)!.channelId } : null),
    setVoiceStatus: (id, status) => {
      const m = messages.get(id)
      if (m) m.status = status
    },
    discardMessage: (id) => void messages.delete(id),
    sendVoiceFrame: (id, voice) => {
      if (!messages.has(id)) return false
      frames.push({ id, ...voice })
      return true
    },
    uploadProgress: reactive<Record<string, number>>({}),
    upload: async (team, file, seconds, fileName, onProgress) => {
      uploads.push({ team, size: file.size, type: file.type, seconds, fileName })
      onProgress(50)
      return state.uploadAnswer() as never
    },
    adopt: vi.fn(async () => undefined),
    startVoicing: (c) => void calls.push(`voicing+ ${c}`),
    stopVoicing: (c) => void calls.push(`voicing- ${c}`),
    startSending: (c, id) => void calls.push(`sending+ ${c} ${id}`),
    stopSending: (c, id) => void calls.push(`sending- ${c} ${id}`),
    later: (_ms, run) => void later.push(run),
  }
  const voice = reactive(createChatVoice(deps))
  return { voice, recorder, messages, uploads, frames, calls, state, deps, runLater: () => later.splice(0).forEach((run) => run()) }
}

async function record(h: ReturnType<typeof harness>, recording: Recording) {
  h.recorder.next = recording
  await h.voice.start()
  await h.voice.stop()
}

describe('chatVoice', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('records, uploads and sends a note with its duration and waveform', async () => {
    const h = harness()
    await h.voice.start()
    expect(h.voice.isRecording).toBe(true)
    await vi.advanceTimersByTimeAsync(200)
    expect(h.voice.durationMs).toBe(1200)
    await h.voice.stop()
    expect([...h.messages.values()]).toEqual([{ id: 'local-1', status: 'pending', seconds: 2, channelId: 'c1', rootId: undefined }])
    expect(h.uploads).toEqual([{ team: 't1', size: 4096, type: 'audio/mp4', seconds: 2, fileName: 'recording.m4a' }])
    expect(h.frames).toEqual([{ id: 'local-1', url: 'https://media.test/v/a1.m4a?sig=1', duration: 2, waveform }])
    expect(h.deps.adopt).toHaveBeenCalledWith('https://media.test/v/a1.m4a?sig=1', expect.any(Blob), 'voice.m4a', 'audio/mp4')
    expect(h.calls).toEqual(['voicing+ c1', 'voicing- c1', 'sending+ c1 local-1', 'sending- c1 local-1'])
    expect(h.deps.uploadProgress['local-1']).toBe(100)
    h.runLater()
    expect('local-1' in h.deps.uploadProgress).toBe(false)
    expect([h.voice.state, h.voice.lastError]).toEqual(['idle', null])
  })

  it.each([
    [1400, 1],
    [1600, 2],
    [300_000, 300],
  ])('a recording of %s ms is sent as %s s', async (ms, seconds) => {
    const h = harness()
    await record(h, recordingOf(ms))
    expect(h.messages.get('local-1')?.seconds).toBe(seconds)
    expect(h.uploads[0].seconds).toBe(seconds)
  })

  it.each([
    ['400 ms', recordingOf(400), 'too-short'],
    ['zero length', recordingOf(0), 'too-short'],
    ['100 bytes', recordingOf(2000, { size: 100 }), 'empty'],
    ['no audio', recordingOf(2000, { blob: null }), 'unreadable'],
  ])('a recording of %s is refused with %s and nothing is uploaded', async (_name, recording, code) => {
    const h = harness()
    await record(h, recording)
    expect(h.voice.lastError?.code).toBe(code)
    expect([h.messages.size, h.uploads.length]).toEqual([0, 0])
    expect(h.recorder.discarded).toEqual([recording])
  })

  it('a note recorded while the socket is closed is kept as a failed message and sent by a retry', async () => {
    const h = harness()
    h.state.open = false
    await record(h, recordingOf(2000))
    expect(h.voice.lastError?.code).toBe('offline')
    expect(h.messages.get('local-1')?.status).toBe('failed')
    expect(h.voice.hasFailedRecording('local-1')).toBe(true)
    expect(h.uploads).toEqual([])
    await h.voice.retryUpload('local-1')
    expect(h.voice.lastError?.nonce).toBe(2)
    expect(h.messages.get('local-1')?.status).toBe('failed')
    h.state.open = true
    await h.voice.retryUpload('local-1')
    expect(h.frames.map((f) => f.id)).toEqual(['local-1'])
    expect(h.messages.get('local-1')?.status).toBe('pending')
    expect(h.voice.hasFailedRecording('local-1')).toBe(false)
  })

  it.each([
    ['a lost connection', 'offline', () => Promise.reject(new NetworkError())],
    ['an HTTP failure that carries a code of its own', 'upload-failed', () => Promise.reject(Object.assign(httpFailure(413, 'too big'), { code: 'permission-denied' }))],
    ['an answer without a URL', 'upload-failed', async () => ({ duration: 2 })],
    ['a voice error', 'empty', () => Promise.reject(new VoiceError('empty'))],
  ])('an upload failing with %s keeps the note for a retry and shows %s', async (_name, code, answer) => {
    const h = harness()
    h.state.uploadAnswer = answer
    await record(h, recordingOf(2000))
    expect(h.voice.lastError?.code).toBe(code)
    expect(h.messages.get('local-1')?.status).toBe('failed')
    expect(h.voice.hasFailedRecording('local-1')).toBe(true)
    expect(h.frames).toEqual([])
    expect(h.calls.at(-1)).toBe('sending- c1 local-1')
    h.state.uploadAnswer = async () => ({ url: 'https://media.test/v/b.m4a', duration: 2 })
    await h.voice.retryUpload('local-1')
    expect(h.frames.map((f) => f.url)).toEqual(['https://media.test/v/b.m4a'])
  })

  it('discarding a failed note removes the message and its recording', async () => {
    const h = harness()
    h.state.open = false
    await record(h, recordingOf(2000))
    h.voice.discardFailed('local-1')
    expect([h.messages.size, h.voice.hasFailedRecording('local-1'), h.recorder.discarded.length]).toEqual([0, false, 1])
  })

  it('uploads a recording the desktop could not convert under its own type', async () => {
    const h = harness()
    await record(h, recordingOf(2000, { mimeType: 'audio/webm', blob: new Blob([new Uint8Array(4096)], { type: 'audio/webm' }) }))
    expect(h.uploads[0]).toMatchObject({ type: 'audio/webm', fileName: 'recording.webm' })
  })

  it('sends a note stopped by the recorder at five minutes', async () => {
    const h = harness()
    await h.voice.start()
    h.recorder.options.onAutoStop!(recordingOf(300_000))
    await vi.advanceTimersByTimeAsync(0)
    expect(h.voice.state).toBe('idle')
    expect(h.frames).toHaveLength(1)
    expect(h.messages.get('local-1')?.seconds).toBe(300)
  })

  it('a failed auto-stop shows record-failed', async () => {
    const h = harness()
    await h.voice.start()
    h.recorder.options.onAutoStopError!(new Error('gone'))
    expect([h.voice.state, h.voice.lastError?.code]).toEqual(['idle', 'record-failed'])
  })

  it('cancel ends the recording and sends nothing', async () => {
    const h = harness()
    await h.voice.start()
    h.voice.setCancelIntent(true)
    await h.voice.cancel()
    expect([h.voice.state, h.voice.cancelIntent, h.recorder.cancelled, h.messages.size]).toEqual(['idle', false, 1, 0])
  })

  it('a failed start shows its code each time it happens', async () => {
    const h = harness()
    h.recorder.startError = new VoiceError('permission-denied')
    await h.voice.start()
    const first = h.voice.lastError
    await h.voice.start()
    expect([first?.code, h.voice.lastError?.code, h.voice.state]).toEqual(['permission-denied', 'permission-denied', 'idle'])
    expect(h.voice.lastError?.nonce).not.toBe(first?.nonce)
    h.recorder.startError = Object.assign(new Error('x'), { code: 'no-microphone' })
    await h.voice.start()
    expect(h.voice.lastError?.code).toBe('record-failed')
  })

  it('lock and the cancel gesture act only while recording', async () => {
    const h = harness()
    h.voice.setCancelIntent(true)
    h.voice.lock()
    expect([h.voice.cancelIntent, h.voice.state]).toEqual([false, 'idle'])
    await h.voice.start()
    h.voice.setCancelProgress(1.7)
    expect(h.voice.cancelProgress).toBe(1)
    h.voice.setCancelProgress(-1)
    expect(h.voice.cancelProgress).toBe(0)
    h.voice.setCancelIntent(true)
    h.voice.lock()
    expect([h.voice.locked, h.voice.cancelIntent]).toEqual([true, false])
    h.voice.setCancelProgress(0.5)
    expect(h.voice.cancelProgress).toBe(0)
  })

  it('keeps the last 40 live samples', async () => {
    const h = harness()
    await h.voice.start()
    for (let i = 0; i < 50; i++) h.recorder.options.onAmplitude!(i)
    expect(h.voice.liveWaveform).toHaveLength(40)
    expect(h.voice.liveWaveform[0]).toBe(10)
  })

  it('a note recorded in a thread or a draft conversation goes there', async () => {
    const h = harness()
    h.state.thread = 'root-1'
    await record(h, recordingOf(2000))
    expect(h.messages.get('local-1')).toMatchObject({ channelId: 'c1', rootId: 'root-1' })
    const d = harness()
    d.state.draft = true
    await record(d, recordingOf(2000))
    expect(d.messages.get('local-1')?.channelId).toBe('dm-new')
  })
})
