import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, reactive } from 'vue'
import { mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { voicePlaybackKey, type VoicePlayback } from '@/composables/voicePlayback'
import AudioPlayerBar from './AudioPlayerBar.vue'
import VoicePlayer from './VoicePlayer.vue'
import VoiceRecorderButton from './VoiceRecorderButton.vue'
import VoiceRecordingOverlay from './VoiceRecordingOverlay.vue'

const mounted: Array<{ unmount(): void }> = []
afterEach(() => {
  for (const w of mounted.splice(0)) w.unmount()
  document.body.innerHTML = ''
})

function fakePlayback(over: Partial<VoicePlayback> = {}) {
  const calls: string[] = []
  const playback = reactive({
    currentMessageId: null as string | null,
    playing: false,
    currentTime: 0,
    hasError: false,
    errorKey: null as string | null,
    rate: 1,
    play: async (id: string) => void calls.push(`play ${id}`),
    pause: () => void calls.push('pause'),
    toggle: async (id: string) => void calls.push(`toggle ${id}`),
    stop: () => void calls.push('stop'),
    cycleRate: () => void calls.push('rate'),
    dispose: () => undefined,
    ...over,
  })
  return { playback, calls }
}

function mountWith(component: unknown, props: Record<string, unknown>, playback?: unknown) {
  const Host = defineComponent({ setup: () => () => h(component as never, props) })
  const wrapper = mount(Host, {
    global: { plugins: [createAppI18n()], provide: playback ? { [voicePlaybackKey]: playback } : {} },
    attachTo: document.body,
  })
  mounted.push(wrapper)
  return wrapper
}

describe('VoicePlayer', () => {
  const props = { messageId: 'm1', duration: 8, waveform: [0.1, 0.5, 1, 0.5], unplayed: true }

  it('shows the length, the unplayed dot and plays through the shared player', async () => {
    const { playback, calls } = fakePlayback()
    const w = mountWith(VoicePlayer, props, playback)
    expect(w.find('[data-testid="voice-time"]').text()).toBe('0:08')
    expect(w.find('[data-testid="voice-unplayed"]').attributes('aria-label')).toBe('Not played yet')
    expect(w.find('[data-testid="voice-play"]').attributes('aria-label')).toBe('Play')
    expect(w.findAll('[data-testid="voice-bars"] span').map((s) => s.attributes('style'))).toEqual([
      'height: 20%;',
      'height: 50%;',
      'height: 100%;',
      'height: 50%;',
    ])
    await w.find('[data-testid="voice-play"]').trigger('click')
    expect(calls).toEqual(['toggle m1'])
  })

  it('fills the bars played so far and shows the running time of the current note', async () => {
    const { playback } = fakePlayback({ currentMessageId: 'm1', playing: true, currentTime: 3 })
    const w = mountWith(VoicePlayer, props, playback)
    const bars = w.findAll('[data-testid="voice-bars"] span')
    // 3 of 8 s over 4 bars: the first is played, the second split at 50 %, the rest not yet.
    expect(bars[0].classes()).toContain('bg-primary')
    expect(bars[1].attributes('style')).toContain('linear-gradient(to right, var(--color-primary) 50.0%')
    expect(bars[2].classes()).toContain('voice-bar-muted')
    expect(w.find('[data-testid="voice-time"]').text()).toBe('0:03')
    expect(w.find('[data-testid="voice-play"]').attributes('aria-label')).toBe('Pause')
  })

  it.each([
    ['m1', 'chat.audioUnsupported', "This audio format isn't supported on this device"],
    ['m2', 'chat.audioUnsupported', ''],
  ])('the error of the player shows on its own note only (current %s)', (current, key, text) => {
    const { playback } = fakePlayback({ currentMessageId: current, hasError: true, errorKey: key })
    const w = mountWith(VoicePlayer, props, playback)
    const shown = w.find('[data-testid="voice-error"]')
    expect(shown.exists() ? shown.text() : '').toBe(text)
  })
})

describe('AudioPlayerBar', () => {
  const messages = [
    { id: 'm1', sender_id: 'u-bo', sender_name: 'Bo', voice_duration: 20 },
    { id: 'm2', sender_id: 'u-me', sender_name: 'Me', voice_duration: 4 },
  ]

  it.each([
    [null, null],
    ['m1', 'Bo'],
    ['m2', 'You'],
    ['elsewhere', null],
  ])('with %s playing the bar shows %s', (current, title) => {
    const { playback } = fakePlayback({ currentMessageId: current, currentTime: 5 })
    const w = mountWith(AudioPlayerBar, { messages, userId: 'u-me' }, playback)
    const bar = w.find('[data-testid="audio-player-bar"]')
    expect(bar.exists() ? bar.find('[data-testid="audio-bar-title"] span').text() : null).toBe(title)
  })

  it('shows time, speed and controls that reach the player', async () => {
    const { playback, calls } = fakePlayback({ currentMessageId: 'm1', currentTime: 5, rate: 1.5, playing: true })
    const w = mountWith(AudioPlayerBar, { messages, userId: 'u-me' }, playback)
    expect(w.find('[data-testid="audio-bar-title"]').text()).toContain('0:05 / 0:20')
    expect(w.find('[data-testid="audio-bar-rate"]').text()).toBe('1.5×')
    expect(w.find('[data-testid="audio-bar-rate"]').attributes('aria-label')).toBe('Playback speed 1.5×')
    for (const id of ['audio-bar-toggle', 'audio-bar-rate', 'audio-bar-stop']) await w.find(`[data-testid="${id}"]`).trigger('click')
    expect(calls).toEqual(['toggle m1', 'rate', 'stop'])
  })
})

describe('VoiceRecordingOverlay', () => {
  it.each([
    [{ cancelIntent: false, locked: false }, 'Slide to cancel', false],
    [{ cancelIntent: true, locked: false }, 'Release to cancel', false],
    [{ cancelIntent: false, locked: true }, "Recording is locked. Tap send when you're done.", true],
  ])('%o shows its hint', (state, hint, buttons) => {
    const w = mountWith(VoiceRecordingOverlay, { durationMs: 65_400, samples: [0.5], ...state })
    expect(w.find('[data-testid="voice-clock"]').text()).toBe('01:05')
    expect(w.find('[data-testid="voice-hint"]').text()).toBe(hint)
    expect(w.find('[data-testid="voice-send"]').exists()).toBe(buttons)
    expect(w.findAll('[data-testid="voice-wave"] span')).toHaveLength(28)
  })
})

describe('VoiceRecorderButton', () => {
  it.each([
    [false, 'Record a voice message', ['start']],
    [true, 'Stop recording', ['stop']],
  ])('a keyboard click while recording=%s emits %o', async (recording, label, events) => {
    const seen: string[] = []
    const w = mountWith(VoiceRecorderButton, { recording, onStart: () => seen.push('start'), onStop: () => seen.push('stop') })
    const button = w.find('[data-testid="voice-record-button"]')
    expect(button.attributes('aria-label')).toBe(label)
    await button.trigger('click', { detail: 0 })
    await button.trigger('click', { detail: 1 })
    expect(seen).toEqual(events)
  })

  it('Escape cancels a recording', async () => {
    const seen: string[] = []
    const w = mountWith(VoiceRecorderButton, { recording: true, onCancel: () => seen.push('cancel') })
    await w.find('[data-testid="voice-record-button"]').trigger('keydown', { key: 'Escape' })
    expect(seen).toEqual(['cancel'])
  })
})
