// Progress that keeps moving while the transport says nothing: an ease-out curve toward 95 %.

export interface EasingClock {
  now(): number
  setInterval(fn: () => void, ms: number): unknown
  clearInterval(handle: unknown): void
}

export const realClock: EasingClock = {
  now: () => Date.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (handle) => clearInterval(handle as ReturnType<typeof setInterval>),
}

const CEILING = 95

/** The eased share of the way to the ceiling after `elapsed` of `duration`, 0..1. */
export function easeOut(elapsed: number, duration: number): number {
  const t = Math.min(1, Math.max(0, elapsed / duration))
  return 1 - (1 - t) ** 3
}

export interface ProgressEaser {
  update(percent: number): void
  finish(): void
}

/** Send progress of a file of `size` bytes, starting at `start`: eased until `update` gives real figures. */
export function progressEaser(size: number, start: number, callback: (percent: number) => void, clock: EasingClock = realClock): ProgressEaser {
  const duration = Math.min(60000, Math.max(2000, size / 300))
  const began = clock.now()
  let last = -Infinity
  let finished = false
  const report = (value: number) => {
    const clamped = Math.min(CEILING, Math.max(start, value))
    if (clamped <= last) return
    last = clamped
    callback(clamped)
  }
  const timer = clock.setInterval(() => report(start + (CEILING - start) * easeOut(clock.now() - began, duration)), 80)
  return {
    update(percent) {
      if (!finished) report(start + (percent * (CEILING - start)) / 100)
    },
    finish() {
      if (finished) return
      finished = true
      clock.clearInterval(timer)
      callback(100)
    },
  }
}
