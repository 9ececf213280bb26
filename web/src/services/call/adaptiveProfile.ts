// Chooses the video profile from the connection's samples: downgrades after 6 s of bad samples
// (several steps at once), upgrades one step after 10 s of good ones, and changes at most once per
// 10 s cooldown. The clock is the samples' own `at`, and `now` for the user's and the room's moves.
import { DEFAULT_PROFILE, VIDEO_PROFILES, type VideoProfile } from './callLegTypes'

export const PROFILE_SETTINGS = {
  downgradeAfterMs: 6_000,
  upgradeAfterMs: 10_000,
  cooldownMs: 10_000,
  lossDown: 0.08,
  lossUp: 0.02,
  lossSevere: 0.2,
  rttDownMs: 600,
  rttUpMs: 300,
} as const

/** Maximum bit rate of each profile with video. */
export const PROFILE_BITRATE: Record<Exclude<VideoProfile, 'audioOnly'>, number> = {
  veryLow: 100_000,
  low: 200_000,
  medium: 400_000,
  high: 2_500_000,
}

export interface ProfileSample {
  quality?: number | 'lost'
  loss?: number
  rttMs?: number
  availableBitrate?: number
  at: number
}

const position = (p: VideoProfile) => VIDEO_PROFILES.indexOf(p)
const TOP = VIDEO_PROFILES.length - 1

export function sampleTarget(sample: ProfileSample, current: number): number | null {
  const { quality, loss, rttMs, availableBitrate } = sample
  if ((quality === undefined || quality === 0) && loss === undefined && rttMs === undefined && availableBitrate === undefined) return null
  const s = PROFILE_SETTINGS
  if (quality === 'lost' || (loss ?? 0) >= s.lossSevere) return 0
  let target = TOP
  if (quality === 1 || (loss ?? 0) >= s.lossDown || (rttMs ?? 0) >= s.rttDownMs) target = Math.max(0, current - 1)
  if (availableBitrate !== undefined) {
    while (target > 0 && PROFILE_BITRATE[VIDEO_PROFILES[target] as keyof typeof PROFILE_BITRATE] > availableBitrate) target--
  }
  return target
}

export interface AdaptiveProfile {
  readonly profile: VideoProfile
  /** The new profile when the sample moves it, else null. */
  sample(sample: ProfileSample): VideoProfile | null
  setPreferAudioOnly(on: boolean, now: number): VideoProfile | null
  reconnecting(now: number): VideoProfile | null
  reconnected(now: number): void
}

export function adaptiveProfile(start: number = Number.NEGATIVE_INFINITY): AdaptiveProfile {
  let current = position(DEFAULT_PROFILE)
  let lastChange = start
  let preferAudioOnly = false
  let down: { since: number; target: number } | null = null
  let upSince: number | null = null

  function moveTo(next: number, now: number): VideoProfile | null {
    down = null
    upSince = null
    lastChange = now
    if (next === current) return null
    current = next
    return VIDEO_PROFILES[current]
  }

  return {
    get profile() {
      return VIDEO_PROFILES[current]
    },
    sample(sample) {
      const s = PROFILE_SETTINGS
      const target = sampleTarget(sample, current)
      if (target !== null) {
        if (target < current) {
          if (!down) down = { since: sample.at, target }
          else down.target = Math.max(down.target, target)
        } else {
          down = null
        }
        if (target > current && (sample.loss ?? 0) <= s.lossUp && (sample.rttMs ?? 0) <= s.rttUpMs) upSince ??= sample.at
        else upSince = null
      }
      if (sample.at - lastChange < s.cooldownMs) return null
      if (down && sample.at - down.since >= s.downgradeAfterMs) return moveTo(down.target, sample.at)
      if (!preferAudioOnly && upSince !== null && sample.at - upSince >= s.upgradeAfterMs) return moveTo(Math.min(TOP, current + 1), sample.at)
      return null
    },
    setPreferAudioOnly(on, now) {
      preferAudioOnly = on
      return moveTo(position(on ? 'audioOnly' : DEFAULT_PROFILE), now)
    },
    reconnecting: (now) => moveTo(0, now),
    reconnected(now) {
      down = null
      upSince = null
      lastChange = now
    },
  }
}
