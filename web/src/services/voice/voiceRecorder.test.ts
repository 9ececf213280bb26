import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { BackendRecording, RecorderBackend } from './browserRecorder'
import { VoiceError } from './voiceError'
import { createVoiceRecorder } from './voiceRecorder'

/** A backend whose starts fail or wait as scripted; stop answers `made`. */
class FakeBackend implements RecorderBackend {
  starts: Array<() => Promise<void>> = []
  started = 0
  cancelled = 0
  level = 0.5
  made: BackendRecording = { blob: new Blob([new Uint8Array(2048)], { type: 'audio/mp4' }), duration: 0, mimeType: 'audio/mp4', size: 2048 }
  permission: () => Promise<void> = async () => undefined

  ensurePermission() {
    return this.permission()
  }
  async start() {
    this.started++
    const next = this.starts.shift()
    if (next) await next()
  }
  async stop() {
    return this.made
  }
  async cancel() {
    this.cancelled++
  }
  amplitude() {
    return this.level
  }
}

const clock = () => Date.now()

function codeOf(promise: Promise<unknown>): Promise<[string, string]> {
  return promise.then(
    () => ['resolved', ''],
    (error: VoiceError) => [error.code, error.message],
  )
}

describe('voiceRecorder', () => {
  let backend: FakeBackend
  beforeEach(() => {
    vi.useFakeTimers()
    backend = new FakeBackend()
  })
  afterEach(() => vi.useRealTimers())

  it('records, samples every 100 ms and answers the waveform and the elapsed time', async () => {
    const heard: number[] = []
    const recorder = createVoiceRecorder({ backend, now: clock, onAmplitude: (s) => heard.push(s) })
    await recorder.start()
    expect(recorder.getState()).toBe('recording')
    backend.level = 0.2
    await vi.advanceTimersByTimeAsync(300)
    backend.level = 0.8
    await vi.advanceTimersByTimeAsync(1000)
    expect(recorder.getDuration()).toBe(1300)
    const recording = await recorder.stop()
    expect(heard).toHaveLength(13)
    expect(recording.duration).toBe(1300)
    expect(recording.waveform).toHaveLength(13)
    expect(recording.waveform.slice(0, 3)).toEqual([0.25, 0.25, 0.25])
    expect(recording.waveform[12]).toBe(1)
    expect(recorder.getState()).toBe('idle')
    expect(recorder.getDuration()).toBe(0)
    expect(recorder.getRecording()).toBe(recording)
  })

  it("prefers the backend's own duration", async () => {
    backend.made = { ...backend.made, duration: 1234 }
    const recorder = createVoiceRecorder({ backend, now: clock })
    await recorder.start()
    await vi.advanceTimersByTimeAsync(2000)
    expect((await recorder.stop()).duration).toBe(1234)
  })

  it('refuses a second start while one runs', async () => {
    const recorder = createVoiceRecorder({ backend, now: clock })
    await recorder.start()
    expect(await codeOf(recorder.start())).toEqual(['busy', 'cannot start while recording'])
    expect(recorder.getState()).toBe('recording')
  })

  it('retries a failed start once', async () => {
    backend.starts = [() => Promise.reject(new Error('device busy'))]
    const recorder = createVoiceRecorder({ backend, now: clock })
    await recorder.start()
    expect([backend.started, backend.cancelled, recorder.getState()]).toEqual([2, 1, 'recording'])
  })

  it('gives up after the second failure with record-failed', async () => {
    backend.starts = [() => Promise.reject(new Error('device busy')), () => Promise.reject(new Error('still busy'))]
    const recorder = createVoiceRecorder({ backend, now: clock })
    expect(await codeOf(recorder.start())).toEqual(['record-failed', 'still busy'])
    expect([backend.started, recorder.getState()]).toEqual([2, 'idle'])
  })

  it.each(['permission-denied', 'insecure-context', 'no-microphone'])('does not retry %s', async (code) => {
    backend.starts = [() => Promise.reject(new VoiceError(code))]
    const recorder = createVoiceRecorder({ backend, now: clock })
    expect((await codeOf(recorder.start()))[0]).toBe(code)
    expect([backend.started, recorder.getState()]).toEqual([1, 'idle'])
  })

  it.each([
    ['a voice error', new VoiceError('insecure-context'), 'insecure-context'],
    ['anything else', new Error('denied'), 'permission-denied'],
  ])('a permission failure of %s ends the start', async (_name, error, code) => {
    backend.permission = () => Promise.reject(error)
    const recorder = createVoiceRecorder({ backend, now: clock })
    expect((await codeOf(recorder.start()))[0]).toBe(code)
    expect([backend.started, recorder.getState()]).toEqual([0, 'idle'])
  })

  it('stops by itself at five minutes and hands the recording over', async () => {
    const stopped = vi.fn()
    const recorder = createVoiceRecorder({ backend, now: clock, onAutoStop: stopped })
    await recorder.start()
    await vi.advanceTimersByTimeAsync(299_999)
    expect(stopped).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(stopped).toHaveBeenCalledTimes(1)
    expect(stopped.mock.calls[0][0].duration).toBe(300_000)
    expect(stopped.mock.calls[0][0].waveform).toHaveLength(60)
    expect(recorder.getState()).toBe('idle')
  })

  it('hands an auto-stop failure to onAutoStopError', async () => {
    const failed = vi.fn()
    backend.stop = () => Promise.reject(new Error('encoder gone'))
    const recorder = createVoiceRecorder({ backend, now: clock, onAutoStopError: failed })
    await recorder.start()
    await vi.advanceTimersByTimeAsync(300_000)
    expect(failed).toHaveBeenCalledTimes(1)
    expect(recorder.getState()).toBe('idle')
  })

  it('a stop during the start waits for it, then stops', async () => {
    let open!: () => void
    backend.starts = [() => new Promise<void>((go) => (open = go))]
    const recorder = createVoiceRecorder({ backend, now: clock })
    const starting = recorder.start()
    expect(recorder.getState()).toBe('requesting')
    const stopping = recorder.stop()
    await vi.advanceTimersByTimeAsync(50)
    open()
    await starting
    const recording = await stopping
    expect(recording.size).toBe(2048)
    expect(recorder.getState()).toBe('idle')
  })

  it('a stop during a start that fails reports that it is not recording', async () => {
    backend.starts = [() => Promise.reject(new VoiceError('no-microphone'))]
    const recorder = createVoiceRecorder({ backend, now: clock })
    const starting = codeOf(recorder.start())
    expect(await codeOf(recorder.stop())).toEqual(['record-failed', 'cannot stop while idle'])
    expect((await starting)[0]).toBe('no-microphone')
  })

  it('a cancel during the start cancels the backend once started, and no timer survives', async () => {
    let open!: () => void
    backend.starts = [() => new Promise<void>((go) => (open = go))]
    const auto = vi.fn()
    const recorder = createVoiceRecorder({ backend, now: clock, onAutoStop: auto })
    const starting = recorder.start()
    const cancelling = recorder.cancel()
    await vi.advanceTimersByTimeAsync(0)
    open()
    await starting
    await cancelling
    expect([backend.cancelled, recorder.getState()]).toEqual([1, 'idle'])
    await vi.advanceTimersByTimeAsync(400_000)
    expect(auto).not.toHaveBeenCalled()
  })

  it('stop while idle fails', async () => {
    const recorder = createVoiceRecorder({ backend, now: clock })
    expect(await codeOf(recorder.stop())).toEqual(['record-failed', 'cannot stop while idle'])
  })
})
