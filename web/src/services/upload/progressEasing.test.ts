import { describe, expect, it } from 'vitest'
import { progressEaser, type EasingClock } from './progressEasing'
import { xhrProgress } from './xhrUpload'

/** A clock whose intervals run only when the test moves time on. */
function fakeClock() {
  let now = 0
  const timers = new Map<number, { fn: () => void; every: number; next: number }>()
  let ids = 0
  const clock: EasingClock = {
    now: () => now,
    setInterval(fn, ms) {
      timers.set(++ids, { fn, every: ms, next: now + ms })
      return ids
    },
    clearInterval: (id) => void timers.delete(id as number),
  }
  const advance = (ms: number) => {
    const until = now + ms
    for (;;) {
      const due = [...timers.values()].filter((t) => t.next <= until).sort((a, b) => a.next - b.next)[0]
      if (!due) break
      now = due.next
      due.next += due.every
      due.fn()
    }
    now = until
  }
  return { clock, advance, timers }
}

describe('progressEaser', () => {
  it('eases toward 95 over size / 300 ms, takes real figures, never goes back, ends at 100 once', () => {
    const { clock, advance, timers } = fakeClock()
    const seen: number[] = []
    // 1.2 MB: D = 4000 ms.
    const easer = progressEaser(1_200_000, 50, (p) => seen.push(p), clock)
    advance(80)
    expect(seen[0]).toBeCloseTo(50 + 45 * (1 - (1 - 80 / 4000) ** 3), 6)
    advance(1920)
    expect(seen.at(-1)).toBeCloseTo(50 + 45 * (1 - 0.5 ** 3), 6)
    const before = seen.length
    easer.update(10) // 54.5: below what was shown, so nothing
    expect(seen.length).toBe(before)
    easer.update(90)
    expect(seen.at(-1)).toBeCloseTo(50 + 0.9 * 45, 6)
    advance(10000)
    expect(Math.max(...seen)).toBe(95)
    easer.finish()
    easer.finish()
    expect(seen.filter((p) => p === 100)).toHaveLength(1)
    expect(timers.size).toBe(0)
    expect(seen).toEqual([...seen].sort((a, b) => a - b))
  })

  it.each([
    [0, 2000],
    [300_000, 2000],
    [3_000_000, 10000],
    [100_000_000, 60000],
  ])('a file of %i bytes reaches 95 after %i ms', (size, duration) => {
    const { clock, advance } = fakeClock()
    const seen: number[] = []
    progressEaser(size, 0, (p) => seen.push(p), clock)
    advance(duration - 80)
    expect(seen.at(-1)!).toBeLessThan(95)
    advance(80)
    expect(seen.at(-1)).toBe(95)
  })
})

describe('xhrProgress', () => {
  function fakeRequest() {
    const target = new EventTarget()
    const send = (loaded: number, total: number, lengthComputable = true) => {
      const event = new Event('progress') as ProgressEvent
      Object.assign(event, { loaded, total, lengthComputable })
      target.dispatchEvent(event)
    }
    return { request: { upload: target } as unknown as XMLHttpRequest, send }
  }

  it('eases every 200 ms toward 95 over 30 s, real percentages win, only rising values are reported', () => {
    const { clock, advance } = fakeClock()
    const { request, send } = fakeRequest()
    const seen: number[] = []
    const stop = xhrProgress(request, (p) => seen.push(p), clock)
    advance(200)
    expect(seen).toEqual([Math.round(95 * (1 - (1 - 200 / 30000) ** 3))])
    advance(15000 - 200)
    expect(seen.at(-1)).toBe(Math.round(95 * (1 - 0.5 ** 3)))
    send(60, 100) // below the eased 83: not shown
    expect(seen.at(-1)).toBe(83)
    send(90, 100)
    expect(seen.at(-1)).toBe(90)
    send(99, 100, false)
    send(95, 0)
    expect(seen.at(-1)).toBe(90)
    send(100, 100)
    expect(seen.at(-1)).toBe(100)
    advance(30000)
    stop()
    send(100, 100)
    expect(seen).toEqual([...new Set(seen)].sort((a, b) => a - b))
  })
})
