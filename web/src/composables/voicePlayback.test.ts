import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive } from 'vue'
import { createVoicePlayback, nextToPlay, type PlayableMessage, type VoiceAudio, type VoicePlaybackOptions } from './voicePlayback'

/** An audio element whose play() waits until the test settles it. */
class FakeAudio implements VoiceAudio {
  src = ''
  currentTime = 0
  playbackRate = 1
  defaultPlaybackRate = 1
  error: { code: number } | null = null
  listeners = new Map<string, Array<() => void>>()
  plays: Array<{ src: string; resolve: () => void; reject: (e: unknown) => void }> = []
  paused = 0

  play() {
    return new Promise<void>((resolve, reject) => this.plays.push({ src: this.src, resolve, reject }))
  }
  pause() {
    this.paused++
  }
  load() {}
  removeAttribute(name: string) {
    if (name === 'src') this.src = ''
  }
  addEventListener(type: string, listener: () => void) {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener])
  }
  fire(type: string) {
    for (const l of this.listeners.get(type) ?? []) l()
  }
  async started() {
    this.plays.shift()!.resolve()
    await Promise.resolve()
    await Promise.resolve()
  }
}

const note = (id: string, sender = 'u-bo', played = false): PlayableMessage => ({ id, sender_id: sender, voice_url: `https://m.test/${id}.m4a`, played })

function setup(list: PlayableMessage[], over: Partial<VoicePlaybackOptions> = {}) {
  const audio = new FakeAudio()
  const messages = reactive(list)
  const marked: string[] = []
  const prefetched: string[] = []
  const saved: string[] = []
  const playback = createVoicePlayback({
    messages: () => messages,
    userId: () => 'u-me',
    markPlayed: (id) => void marked.push(id),
    makeAudio: () => audio,
    localSource: () => undefined,
    prefetch: (url) => void prefetched.push(url),
    readRate: async () => null,
    saveRate: async (v) => void saved.push(v),
    ...over,
  })
  return { audio, messages, marked, prefetched, saved, playback }
}

describe('voicePlayback', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('plays a note from its URL, fetches it into the cache and marks it played', async () => {
    const s = setup([note('a')])
    const playing = s.playback.play('a')
    await s.audio.started()
    await playing
    expect([s.playback.currentMessageId, s.playback.playing, s.audio.src]).toEqual(['a', true, 'https://m.test/a.m4a'])
    expect(s.marked).toEqual(['a'])
    expect(s.prefetched).toEqual(['https://m.test/a.m4a'])
  })

  it('one note sounds at a time: a second list starting a note stops the first', async () => {
    const chat = setup([note('a')])
    const thread = setup([note('r')])
    void chat.playback.play('a')
    await chat.audio.started()
    void thread.playback.play('r')
    await thread.audio.started()
    expect([chat.playback.currentMessageId, chat.playback.playing, chat.audio.src]).toEqual([null, false, ''])
    expect([thread.playback.currentMessageId, thread.playback.playing]).toEqual(['r', true])
    thread.playback.stop()
    void chat.playback.play('a')
    expect(chat.playback.currentMessageId).toBe('a')
  })

  it('plays the cached copy when there is one and fetches nothing', async () => {
    const s = setup([note('a')], { localSource: () => 'blob:cached' })
    void s.playback.play('a')
    expect([s.audio.src, s.prefetched]).toEqual(['blob:cached', []])
  })

  it('lets only the latest play change the state', async () => {
    const s = setup([note('a'), note('b')])
    const first = s.playback.play('a')
    const second = s.playback.play('b')
    const [a, b] = s.audio.plays.splice(0)
    b.resolve()
    await second
    a.resolve()
    await first
    expect([s.playback.currentMessageId, s.playback.playing]).toEqual(['b', true])
    expect(s.marked).toEqual(['b'])
  })

  it('a late failure of an earlier play does not show an error', async () => {
    const s = setup([note('a'), note('b')])
    const first = s.playback.play('a')
    const second = s.playback.play('b')
    const [a, b] = s.audio.plays.splice(0)
    b.resolve()
    await second
    a.reject(new Error('aborted'))
    await first
    expect([s.playback.playing, s.playback.errorKey]).toEqual([true, null])
  })

  it('a refused play shows the playback failure', async () => {
    const s = setup([note('a')])
    const playing = s.playback.play('a')
    s.audio.plays.shift()!.reject(new Error('NotAllowedError'))
    await playing
    expect([s.playback.playing, s.playback.errorKey, s.playback.hasError]).toEqual([false, 'chat.playbackFailed', true])
  })

  it('a stall of 10 s without time shows unsupported audio; progress keeps it waiting', async () => {
    const s = setup([note('a')])
    void s.playback.play('a')
    await vi.advanceTimersByTimeAsync(9000)
    s.audio.fire('progress')
    await vi.advanceTimersByTimeAsync(9000)
    expect(s.playback.errorKey).toBeNull()
    await vi.advanceTimersByTimeAsync(1000)
    expect(s.playback.errorKey).toBe('chat.audioUnsupported')
    expect(s.audio.paused).toBe(1)
  })

  it('a time update ends the stall watch', async () => {
    const s = setup([note('a')])
    void s.playback.play('a')
    s.audio.currentTime = 0.2
    s.audio.fire('timeupdate')
    await vi.advanceTimersByTimeAsync(20_000)
    expect(s.playback.errorKey).toBeNull()
  })

  it.each([
    [3, 'chat.audioUnsupported'],
    [4, 'chat.audioUnsupported'],
    [2, 'chat.playbackFailed'],
  ])('a media error of code %s shows %s', async (code, key) => {
    const s = setup([note('a')])
    void s.playback.play('a')
    s.audio.error = { code }
    s.audio.fire('error')
    expect([s.playback.errorKey, s.playback.playing]).toEqual([key, false])
  })

  it.each([
    ['a stream that starts late counts from its first time', [1.5, 2.5], 1],
    ['an ordinary stream shows its own time', [0.3, 0.8], 0.8],
  ])('%s', async (_name, times, shown) => {
    const s = setup([note('a')])
    void s.playback.play('a')
    for (const t of times) {
      s.audio.currentTime = t
      s.audio.fire('timeupdate')
    }
    expect(s.playback.currentTime).toBeCloseTo(shown)
  })

  it.each([
    ['another sender’s unplayed note', [note('a'), note('t', 'u-bo', false), note('b')], 'b'],
    ['the user’s own note', [note('a'), note('b', 'u-me')], null],
    ['a played note', [note('a'), note('b', 'u-bo', true), note('c')], null],
    ['nothing after it', [note('a')], null],
  ])('after a note ends, %s is next', async (_name, list, next) => {
    const rows = list.map((m) => (m.id === 't' ? { ...m, voice_url: null } : m))
    expect(nextToPlay(rows, 'a', 'u-me')).toBe(next)
    const s = setup(rows)
    const playing = s.playback.play('a')
    await s.audio.started()
    await playing
    s.audio.fire('ended')
    expect(s.playback.currentMessageId).toBe(next)
    if (next) {
      await s.audio.started()
      expect([s.playback.playing, s.marked]).toEqual([true, ['a', next]])
    } else expect(s.playback.playing).toBe(false)
  })

  it('cycles the speed 1, 1.5, 2, 1 on the element and stores it', async () => {
    const s = setup([note('a')])
    void s.playback.play('a')
    const seen: number[] = []
    for (let i = 0; i < 3; i++) {
      s.playback.cycleRate()
      seen.push(s.playback.rate)
    }
    expect(seen).toEqual([1.5, 2, 1])
    expect(s.saved).toEqual(['1.5', '2', '1'])
    expect([s.audio.playbackRate, s.audio.defaultPlaybackRate]).toEqual([1, 1])
  })

  it.each([
    ['1.5', 1.5],
    ['2', 2],
    ['3', 1],
    ['fast', 1],
  ])('a stored speed of %s starts at %s', async (stored, rate) => {
    const s = setup([note('a')], { readRate: async () => stored })
    await vi.advanceTimersByTimeAsync(0)
    expect(s.playback.rate).toBe(rate)
  })

  it('toggle pauses the playing note and plays it again', async () => {
    const s = setup([note('a')])
    const playing = s.playback.toggle('a')
    await s.audio.started()
    await playing
    await s.playback.toggle('a')
    expect(s.playback.playing).toBe(false)
    void s.playback.toggle('a')
    expect(s.audio.plays).toHaveLength(1)
  })

  it('a renewed URL keeps the note playing from its new address; a vanished one stops it', async () => {
    const s = setup([note('a')])
    const playing = s.playback.play('a')
    await s.audio.started()
    await playing
    s.messages[0].voice_url = 'https://m.test/a.m4a?renewed=1'
    await nextTick()
    expect(s.audio.src).toBe('https://m.test/a.m4a?renewed=1')
    await s.audio.started()
    expect(s.playback.playing).toBe(true)
    s.messages[0].voice_url = null
    await nextTick()
    expect([s.playback.currentMessageId, s.playback.playing]).toEqual([null, false])
  })
})
