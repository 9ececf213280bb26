// The drawing rules of the voice components, apart from the components.

const clamp01 = (v: number) => Math.min(1, Math.max(0, Number.isFinite(v) ? v : 0))

/** Bar heights in percent for the live wave: the last `bars` samples, padded with low bars in front. */
export function waveHeights(samples: readonly number[], bars: number): number[] {
  const recent = samples.slice(-bars).map((s) => 12 + clamp01(s) * 88)
  return [...new Array<number>(Math.max(0, bars - recent.length)).fill(12), ...recent]
}

/** "mm:ss" of a recording's running length. */
export function recordingClock(ms: number): string {
  const s = Math.max(0, Math.floor((Number.isFinite(ms) ? ms : 0) / 1000))
  return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`
}

/** How the overlay follows the slide to cancel (p from 0 to 1). */
export function cancelMotion(progress: number) {
  const p = clamp01(progress)
  return { shiftPx: -32 * p, contentOpacity: 1 - 0.6 * p, binScale: 0.6 + 0.4 * p, binOpacity: 0.35 + 0.65 * p }
}

/** Playback progress 0..1 of a note of `duration` seconds. */
export function playProgress(currentTime: number, duration: number | null | undefined): number {
  return duration && duration > 0 ? Math.min(1, Math.max(0, currentTime / duration)) : 0
}

export type BarFill = { kind: 'muted' } | { kind: 'primary' } | { kind: 'split'; percent: number }

/** Bar i of n at progress p: played, not yet played, or split where the progress stands. */
export function barFill(i: number, n: number, p: number): BarFill {
  if (p <= i / n) return { kind: 'muted' }
  if (p >= (i + 1) / n) return { kind: 'primary' }
  return { kind: 'split', percent: (p * n - i) * 100 }
}

export function playerBarHeight(v: number): number {
  return Math.max(20, clamp01(v) * 100)
}
