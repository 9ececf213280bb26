import { describe, expect, it } from 'vitest'
import { VoiceError, voiceCodeOf, voiceErrorTextKey } from './voiceError'
import { uploadNameFor, validateRecording, voiceFileFor, voiceSeconds, waveformBars } from './voiceRules'
import { httpFailure, NetworkError } from '@/services/api/apiErrors'

describe('voiceSeconds', () => {
  it.each([
    [0, 1],
    [400, 1],
    [1400, 1],
    [1499, 1],
    [1500, 2],
    [1600, 2],
    [59_600, 60],
    [300_000, 300],
    [301_000, 300],
    [Number.NaN, 1],
  ])('%s ms -> %s s', (ms, seconds) => {
    expect(voiceSeconds(ms)).toBe(seconds)
  })
})

describe('waveformBars', () => {
  it('gives no bars for no samples', () => {
    expect(waveformBars([])).toEqual([])
  })

  it('keeps one bar per sample below 60 samples, scaled to the loudest', () => {
    const samples = Array.from({ length: 45 }, (_, i) => (i + 1) / 100)
    const bars = waveformBars(samples)
    expect(bars).toHaveLength(45)
    expect(bars[44]).toBe(1)
    expect(bars[0]).toBeCloseTo(1 / 45)
  })

  it('averages 600 samples into 60 bars of 10', () => {
    // Bar i is made of ten samples whose mean is i + 4.5 (units), so its height is (i + 4.5) / 63.5.
    const samples = Array.from({ length: 600 }, (_, j) => Math.floor(j / 10) + (j % 10))
    const bars = waveformBars(samples)
    expect(bars).toHaveLength(60)
    expect(bars[0]).toBeCloseTo(4.5 / 63.5)
    expect(bars[59]).toBe(1)
  })

  it('stays finite for silence and ignores samples past whole buckets', () => {
    expect(waveformBars(new Array(130).fill(0))).toEqual(new Array(60).fill(0))
    // 130 samples: buckets of 2 cover the first 120; the loud tail is not averaged in.
    const loudTail = [...new Array(120).fill(0.1), ...new Array(10).fill(1)]
    expect(waveformBars(loudTail).every((b) => b === 1)).toBe(true)
  })
})

describe('validateRecording', () => {
  const blob = new Blob([new Uint8Array(600)])
  it.each([
    ['no audio', { blob: null, duration: 2000, size: 600 }, 'unreadable', 'recording has neither a path nor a blob'],
    ['400 ms', { blob, duration: 400, size: 600 }, 'too-short', 'recording is 400ms'],
    ['zero length', { blob, duration: 0, size: 600 }, 'too-short', 'recording is 0ms'],
    ['100 bytes', { blob, duration: 2000, size: 100 }, 'empty', 'recording is 100 bytes'],
    ['0 bytes', { blob, duration: 2000, size: 0 }, 'empty', 'recording is 0 bytes'],
  ])('%s is refused', (_name, recording, code, message) => {
    let caught: unknown
    try {
      validateRecording(recording)
    } catch (error) {
      caught = error
    }
    expect(caught).toBeInstanceOf(VoiceError)
    expect((caught as VoiceError).code).toBe(code)
    expect((caught as VoiceError).message).toBe(message)
  })

  it.each([
    ['500 ms of 512 bytes', { blob, duration: 500, size: 512 }],
    ['a path without a blob', { path: '/tmp/a.m4a', duration: 2000, size: 600 }],
  ])('%s passes', (_name, recording) => {
    expect(() => validateRecording(recording)).not.toThrow()
  })
})

describe('voiceFileFor', () => {
  it.each([
    ['https://s.test/v/abc.m4a?X-Amz-Date=1', 'voice.m4a', 'audio/mp4'],
    ['https://s.test/v/abc.MP4#t=1', 'voice.mp4', 'audio/mp4'],
    ['https://s.test/v/abc.webm', 'voice.webm', 'audio/webm'],
    ['https://s.test/v/abc.ogg', 'voice.ogg', 'audio/ogg'],
    ['https://s.test/v/abc.opus', 'voice.opus', 'audio/ogg'],
    ['https://s.test/v/abc.mp3', 'voice.mp3', 'audio/mpeg'],
    ['https://s.test/v/abc.wav', 'voice.wav', 'audio/wav'],
    ['https://s.test/v/abc.exe', 'voice.m4a', 'audio/mp4'],
    ['https://s.test/v.d/abc', 'voice.m4a', 'audio/mp4'],
    ['https://s.test/v/abc?name=x.webm', 'voice.m4a', 'audio/mp4'],
    ['', 'voice.m4a', 'audio/mp4'],
  ])('%s -> %s', (url, name, mimeType) => {
    expect(voiceFileFor(url)).toEqual({ name, mimeType })
  })
})

describe('uploadNameFor', () => {
  it.each([
    ['audio/mp4', 'recording.m4a'],
    ['audio/x-m4a', 'recording.m4a'],
    ['audio/ogg;codecs=opus', 'recording.ogg'],
    ['audio/webm;codecs=opus', 'recording.webm'],
    ['audio/wav', 'recording.wav'],
    ['audio/flac', 'recording.opus'],
    ['', 'recording.opus'],
  ])('%s -> %s', (type, name) => {
    expect(uploadNameFor(type)).toBe(name)
  })
})

describe('voice error texts', () => {
  it.each([
    ['permission-denied', 'chat.micRequired'],
    ['insecure-context', 'chat.voiceInsecureContext'],
    ['no-microphone', 'chat.micNotFound'],
    ['record-failed', 'chat.recordingFailed'],
    ['too-short', 'chat.voiceTooShort'],
    ['empty', 'chat.recordingFailed'],
    ['unreadable', 'chat.recordingFailed'],
    ['upload-failed', 'chat.voiceUploadFailed'],
    ['offline', 'chat.offlineVoice'],
    ['busy', 'chat.recordingFailed'],
    ['call_full', 'chat.recordingFailed'],
  ])('%s -> %s', (code, key) => {
    expect(voiceErrorTextKey(code)).toBe(key)
  })

  it.each([
    ['a voice error', new VoiceError('too-short'), 'too-short'],
    ['an HTTP failure with a code of the service', Object.assign(httpFailure(409, 'full'), { code: 'call_full' }), 'upload-failed'],
    ['a transport failure', new NetworkError(), 'upload-failed'],
    ['a plain text', 'boom', 'upload-failed'],
  ])('the code of %s', (_name, error, code) => {
    expect(voiceCodeOf(error, 'upload-failed')).toBe(code)
  })
})
