// One voice-note player per message list: which note plays, its time, its failure, the speed, and
// the move to the next unplayed note of another sender when one ends. Only the latest `play` may
// change the state.
import { computed, getCurrentScope, inject, onScopeDispose, provide, reactive, toRefs, watch } from 'vue'
import { playableLocalSource } from '@/services/download/downloadState'
import { prefetchFile } from '@/services/download/downloads'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { PLAYBACK_RATES, STALL_LIMIT_MS, voiceFileFor } from '@/services/voice/voiceRules'

export interface PlayableMessage {
  id: string
  sender_id?: string
  voice_url?: string | null
  played?: boolean
}

/** The part of an audio element the player uses. */
export interface VoiceAudio {
  src: string
  currentTime: number
  playbackRate: number
  defaultPlaybackRate: number
  readonly error: { code: number } | null
  play(): Promise<void>
  pause(): void
  load(): void
  removeAttribute(name: string): void
  addEventListener(type: string, listener: () => void): void
}

export interface VoicePlaybackOptions {
  messages(): readonly PlayableMessage[]
  userId(): string
  markPlayed(id: string): void
  makeAudio?: () => VoiceAudio
  /** The cached copy the element can play, if any. */
  localSource?: (url: string) => string | undefined
  prefetch?: (url: string) => void
  readRate?: () => Promise<string | null>
  saveRate?: (value: string) => Promise<void>
}

export interface VoicePlayback {
  readonly currentMessageId: string | null
  readonly playing: boolean
  readonly currentTime: number
  readonly hasError: boolean
  readonly errorKey: string | null
  readonly rate: number
  play(id: string): Promise<void>
  pause(): void
  toggle(id: string): Promise<void>
  stop(): void
  cycleRate(): void
  dispose(): void
}

/** A stored speed counts when it is one of the offered ones. */
export function storedRate(value: string | null): number | null {
  const n = Number(value)
  return value !== null && (PLAYBACK_RATES as readonly number[]).includes(n) ? n : null
}

export function nextRate(rate: number): number {
  const at = (PLAYBACK_RATES as readonly number[]).indexOf(rate)
  return PLAYBACK_RATES[(at + 1) % PLAYBACK_RATES.length]
}

/** Undecodable or unsupported media (codes 3, 4) is unsupported audio; the rest a failed playback. */
export function mediaErrorKey(code: number | undefined): string {
  return code === 3 || code === 4 ? 'chat.audioUnsupported' : 'chat.playbackFailed'
}

/** The next note after `id` that plays by itself: another sender's, not yet played; else none. */
export function nextToPlay(messages: readonly PlayableMessage[], id: string, userId: string): string | null {
  const at = messages.findIndex((m) => m.id === id)
  if (at < 0) return null
  const next = messages.slice(at + 1).find((m) => !!m.voice_url)
  return next && next.sender_id !== userId && !next.played ? next.id : null
}

// One note sounds at a time across every list: a player that starts stops the one sounding before.
let sounding: { stop(): void } | null = null

export function createVoicePlayback(options: VoicePlaybackOptions): VoicePlayback {
  const makeAudio = options.makeAudio ?? (() => new Audio() as unknown as VoiceAudio)
  const localSource = options.localSource ?? playableLocalSource
  const prefetch = options.prefetch ?? ((url: string) => void prefetchFile(url, { kind: 'voice', ...voiceFileFor(url) }))
  const saveRate = options.saveRate ?? ((value: string) => setPref(PREF.voicePlaybackRate, value))

  const state = reactive({
    currentMessageId: null as string | null,
    playing: false,
    currentTime: 0,
    errorKey: null as string | null,
    rate: 1,
  })
  let audio: VoiceAudio | null = null
  let calls = 0
  let starting = false
  let baseline = 0
  let rateTouched = false
  let stall: ReturnType<typeof setTimeout> | null = null

  void (options.readRate ?? (() => getPref(PREF.voicePlaybackRate)))()
    .then((value) => {
      const rate = storedRate(value)
      if (rate !== null && !rateTouched) applyRate(rate)
    })
    .catch(() => undefined)

  const find = (id: string | null) => (id ? options.messages().find((m) => m.id === id) : undefined)

  function disarm(): void {
    if (stall) clearTimeout(stall)
    stall = null
  }

  function arm(): void {
    disarm()
    stall = setTimeout(() => {
      stall = null
      state.errorKey = 'chat.audioUnsupported'
      state.playing = false
      audio?.pause()
    }, STALL_LIMIT_MS)
  }

  function applyRate(rate: number): void {
    state.rate = rate
    if (audio) {
      audio.playbackRate = rate
      audio.defaultPlaybackRate = rate
    }
  }

  function element(): VoiceAudio {
    if (audio) return audio
    const el = makeAudio()
    el.addEventListener('timeupdate', () => {
      disarm()
      const t = el.currentTime
      if (t > 0 && (baseline === 0 || t < baseline)) baseline = t
      state.currentTime = baseline > 1 ? Math.max(0, t - baseline) : t
    })
    el.addEventListener('loadedmetadata', disarm)
    el.addEventListener('progress', () => {
      if (stall) arm()
    })
    el.addEventListener('error', () => {
      disarm()
      if (!state.currentMessageId) return
      state.errorKey = mediaErrorKey(el.error?.code)
      state.playing = false
    })
    el.addEventListener('pause', () => {
      disarm()
      if (!starting) state.playing = false
    })
    el.addEventListener('ended', () => {
      state.playing = false
      state.currentTime = 0
      const ended = state.currentMessageId
      const next = ended ? nextToPlay(options.messages(), ended, options.userId()) : null
      if (next) void play(next)
      else stop()
    })
    audio = el
    return el
  }

  function release(): void {
    disarm()
    if (!audio) return
    audio.pause()
    audio.removeAttribute('src')
    audio.load()
  }

  async function start(call: number, source: string, id: string): Promise<void> {
    const el = element()
    baseline = 0
    state.currentTime = 0
    el.src = source
    el.playbackRate = state.rate
    el.defaultPlaybackRate = state.rate
    arm()
    starting = true
    try {
      await el.play()
      if (call !== calls) return
      state.playing = true
      options.markPlayed(id)
    } catch {
      if (call !== calls) return
      disarm()
      state.playing = false
      state.errorKey ??= 'chat.playbackFailed'
    } finally {
      if (call === calls) starting = false
    }
  }

  async function play(id: string): Promise<void> {
    const call = ++calls
    state.errorKey = null
    const url = find(id)?.voice_url
    if (!url) return
    const local = localSource(url)
    if (!local) prefetch(url)
    if (state.currentMessageId && state.currentMessageId !== id) {
      release()
      state.currentTime = 0
    }
    state.currentMessageId = id
    if (sounding && sounding !== self) sounding.stop()
    sounding = self
    await start(call, local ?? url, id)
  }

  function pause(): void {
    calls++
    starting = false
    disarm()
    audio?.pause()
    state.playing = false
  }

  async function toggle(id: string): Promise<void> {
    if (state.currentMessageId === id && state.playing) pause()
    else await play(id)
  }

  function stop(): void {
    if (sounding === self) sounding = null
    calls++
    starting = false
    release()
    state.currentMessageId = null
    state.playing = false
    state.currentTime = 0
    state.errorKey = null
  }

  const self = { stop }

  function cycleRate(): void {
    rateTouched = true
    applyRate(nextRate(state.rate))
    void saveRate(String(state.rate)).catch(() => undefined)
  }

  // A renewed signed URL keeps the note playing from its new address; a vanished one stops it.
  const stopWatch = watch(
    () => [state.currentMessageId, find(state.currentMessageId)?.voice_url ?? null] as const,
    ([id, url], [beforeId, before]) => {
      if (!id || id !== beforeId || url === before) return
      if (!url) return stop()
      const call = ++calls
      state.errorKey = null
      void start(call, localSource(url) ?? url, id)
    },
  )

  function dispose(): void {
    stopWatch()
    stop()
    audio = null
  }

  return reactive({
    ...toRefs(state),
    hasError: computed(() => state.errorKey !== null),
    play,
    pause,
    toggle,
    stop,
    cycleRate,
    dispose,
  }) as unknown as VoicePlayback
}

export const voicePlaybackKey = 'voicePlayback'

/** The chat and thread screens make one player for their list; it stops when they go away. */
export function provideVoicePlayback(options: VoicePlaybackOptions): VoicePlayback {
  const playback = createVoicePlayback(options)
  provide(voicePlaybackKey, playback)
  if (getCurrentScope()) onScopeDispose(() => playback.dispose())
  return playback
}

export function useVoicePlayback(): VoicePlayback | null {
  return inject<VoicePlayback | null>(voicePlaybackKey, null)
}
