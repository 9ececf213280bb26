import { describe, expect, it } from 'vitest'
import { adaptiveProfile, sampleTarget, type ProfileSample } from './adaptiveProfile'

// A sample every 2.5 s from `from` to `to` (inclusive) ms.
function every(from: number, to: number, fields: Omit<ProfileSample, 'at'>): ProfileSample[] {
  const out: ProfileSample[] = []
  for (let at = from; at <= to; at += 2500) out.push({ ...fields, at })
  return out
}

describe('the target of one sample', () => {
  const medium = 3
  it.each<[string, Omit<ProfileSample, 'at'>, number | null]>([
    ['nothing known', {}, null],
    ['an unknown quality alone', { quality: 0 }, null],
    ['a lost connection', { quality: 'lost' }, 0],
    ['severe loss', { loss: 0.2 }, 0],
    ['good: the top', { quality: 3, loss: 0, rttMs: 50 }, 4],
    ['poor quality: one below the current', { quality: 1 }, 2],
    ['loss above the down threshold', { loss: 0.08 }, 2],
    ['a long round trip', { rttMs: 600 }, 2],
    ['the bit rate caps the top', { quality: 3, availableBitrate: 450_000 }, 3],
    ['a bit rate below every profile', { quality: 3, availableBitrate: 50_000 }, 0],
  ])('%s', (_name, fields, expected) => {
    expect(sampleTarget({ ...fields, at: 0 }, medium)).toBe(expected)
  })
})

describe('adaptiveProfile over time', () => {
  it.each<[string, ProfileSample[], Array<[number, string]>]>([
    [
      'severe loss drops to audio only after 6 s of bad samples',
      every(20_000, 30_000, { loss: 0.25 }),
      [[27_500, 'audioOnly']],
    ],
    [
      'a short burst of loss changes nothing',
      [...every(20_000, 22_500, { loss: 0.25 }), ...every(25_000, 40_000, { quality: 2, loss: 0.05, rttMs: 400 })],
      [],
    ],
    [
      'good samples climb one step after 10 s, then wait out the cooldown',
      every(20_000, 52_500, { quality: 3, loss: 0, rttMs: 40 }),
      [[30_000, 'high']],
    ],
    [
      'a downgrade waits for the cooldown after the last change',
      [...every(20_000, 30_000, { quality: 3, loss: 0, rttMs: 40 }), ...every(32_500, 45_000, { loss: 0.3 })],
      [[30_000, 'high'], [40_000, 'audioOnly']],
    ],
    [
      'a downgrade jumps to the best target seen meanwhile',
      [...every(20_000, 22_500, { loss: 0.3 }), ...every(25_000, 30_000, { quality: 3, availableBitrate: 150_000 })],
      [[27_500, 'veryLow']],
    ],
  ])('%s', (_name, samples, expected) => {
    const profile = adaptiveProfile(0)
    const moves: Array<[number, string]> = []
    for (const s of samples) {
      const moved = profile.sample(s)
      if (moved) moves.push([s.at, moved])
    }
    expect(moves).toEqual(expected)
  })

  it('audio only by choice holds, and turning it off returns to medium, not to the profile before', () => {
    const profile = adaptiveProfile(0)
    for (const s of every(20_000, 30_000, { quality: 3, loss: 0, rttMs: 40 })) profile.sample(s)
    expect(profile.profile).toBe('high')
    expect(profile.setPreferAudioOnly(true, 31_000)).toBe('audioOnly')
    for (const s of every(45_000, 70_000, { quality: 3, loss: 0, rttMs: 40 })) expect(profile.sample(s)).toBeNull()
    expect(profile.setPreferAudioOnly(false, 71_000)).toBe('medium')
  })

  it('reconnecting drops to audio only at once; once reconnected the profile climbs back one step at a time', () => {
    const profile = adaptiveProfile(0)
    expect(profile.reconnecting(50_000)).toBe('audioOnly')
    profile.reconnected(52_000)
    const moves: Array<[number, string | null]> = []
    for (const s of every(52_500, 85_000, { quality: 3, loss: 0, rttMs: 40 })) {
      const moved = profile.sample(s)
      if (moved) moves.push([s.at, moved])
    }
    expect(moves).toEqual([
      [62_500, 'veryLow'],
      [75_000, 'low'],
    ])
  })
})
