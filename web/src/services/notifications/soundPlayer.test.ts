import { readFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { NOTIFICATION_SOUNDS, RING_FILES, loadNotificationSound, notificationSound, previewSound, setNotificationSound, soundFile, startRing, stopRing } from './soundPlayer'

// Tests run from the web folder.
const publicFile = (path: string) => resolve('public' + path)

function wavInfo(path: string) {
  const bytes = readFileSync(publicFile(path))
  return { riff: bytes.toString('ascii', 0, 4), wave: bytes.toString('ascii', 8, 12), rate: bytes.readUInt32LE(24), seconds: bytes.readUInt32LE(40) / bytes.readUInt32LE(28) }
}

const players: Array<{ src: string; loop: boolean; paused: boolean }> = []
class FakeAudio {
  loop = false
  paused = true
  currentTime = 0
  constructor(readonly src: string) {
    players.push(this)
  }
  play() {
    this.paused = false
    return Promise.reject(new DOMException('not allowed', 'NotAllowedError'))
  }
  pause() {
    this.paused = true
  }
}

beforeEach(async () => {
  await clearPrefs()
  players.length = 0
  vi.stubGlobal('Audio', FakeAudio)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})
afterEach(() => {
  stopRing()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('sound files', () => {
  it.each([...Object.values(RING_FILES), ...NOTIFICATION_SOUNDS.flatMap((name) => soundFile(name) ?? [])])('%s is a WAV file we ship', (path) => {
    const info = wavInfo(path)
    expect([info.riff, info.wave, info.rate]).toEqual(['RIFF', 'WAVE', 16000])
    expect(info.seconds).toBeGreaterThan(0.05)
  })
})

describe('ring player', () => {
  it('holds one looped ring; a refused playback is logged, not thrown', async () => {
    startRing('incoming')
    startRing('outgoing')
    await Promise.resolve()
    expect(players.map((p) => [p.src, p.loop, p.paused])).toEqual([
      ['/sounds/ringtone.wav', true, true],
      ['/sounds/ringback.wav', true, false],
    ])
    expect(console.warn).toHaveBeenCalledWith('[sound] ringtone did not play', expect.stringContaining('not allowed'))
    stopRing()
    stopRing()
    expect(players[1].paused).toBe(true)
  })

  it('plays a preview once, stopping the one before', () => {
    previewSound('chime')
    previewSound('default')
    expect(players.map((p) => [p.src, p.loop, p.paused])).toEqual([['/sounds/chime.wav', false, true]])
  })
})

describe('notification sound preference', () => {
  it.each([
    [null, 'default'],
    ['marimba', 'marimba'],
    ['trumpet', 'default'],
  ])('stored %s reads as %s', async (stored, expected) => {
    if (stored) await setPref('notification_sound', stored)
    await loadNotificationSound()
    expect(notificationSound()).toBe(expected)
  })

  it('stores known keys only', async () => {
    await setNotificationSound('harp')
    await setNotificationSound('trumpet')
    expect([notificationSound(), await getPref('notification_sound')]).toEqual(['harp', 'harp'])
  })
})
