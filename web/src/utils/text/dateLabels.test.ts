import { afterAll, describe, expect, it } from 'vitest'
import { dayDifference, dayKey, formatDate, longWhen, parseTimestamp, shortWhen } from './dateLabels'
import type { Translate } from './translate'

const t: Translate = (key) => ({ 'chat.today': 'Today', 'chat.yesterday': 'Yesterday' })[key] ?? key
// A zone with daylight-saving changes (2026-03-08 and 2026-11-01), set before the tables below are built.
const savedZone = process.env.TZ
process.env.TZ = 'America/New_York'

afterAll(() => {
  process.env.TZ = savedZone
})

const local = (y: number, m: number, d: number, h = 12, min = 0) => new Date(y, m - 1, d, h, min)

describe('day labels', () => {
  it.each([
    ['2026-03-08T04:59:00Z', '2026-03-07'],
    ['2026-03-08T05:00:00Z', '2026-03-08'],
    ['not a date', ''],
    [null, ''],
  ])('dayKey(%j) is %j', (ts, key) => {
    expect(dayKey(ts)).toBe(key)
  })

  it.each([
    ['later today', local(2026, 3, 9, 0, 1), local(2026, 3, 9, 23, 59), 0],
    ['yesterday across the spring change', local(2026, 3, 8, 1), local(2026, 3, 9, 0, 30), 1],
    ['yesterday across the autumn change', local(2026, 11, 1, 23), local(2026, 11, 2, 0, 30), 1],
    ['two days ago', local(2026, 3, 7), local(2026, 3, 9), -1],
    ['tomorrow', local(2026, 3, 10), local(2026, 3, 9), -1],
    ['an invalid time', 'x', local(2026, 3, 9), -1],
  ])('%s', (_name, ts, now, expected) => {
    expect(dayDifference(ts, now)).toBe(expected)
  })

  it.each([
    [local(2026, 3, 9, 15, 4), 'Today, 3:04 PM', '3:04 PM'],
    [local(2026, 3, 8, 15, 4), 'Yesterday, 3:04 PM', 'Yesterday'],
    [local(2026, 1, 2, 9, 0), 'Jan 2, 9:00 AM', 'Jan 2'],
    [local(2025, 12, 31, 9, 0), 'Dec 31, 2025, 9:00 AM', 'Dec 31, 2025'],
    ['garbage', '', ''],
  ])('longWhen and shortWhen of %s', (ts, long, short) => {
    const now = local(2026, 3, 9, 18)
    expect([longWhen(ts, t, 'en', now), shortWhen(ts, t, 'en', now)]).toEqual([long, short])
  })

  it('writes dates in the UI locale with the year only when it differs', () => {
    const now = local(2026, 3, 9)
    expect(formatDate(local(2026, 5, 1), 'en', now)).toBe('May 1')
    expect(formatDate(local(2024, 5, 1), 'en', now, 'short')).toBe('May 1, 2024')
    expect(formatDate(local(2026, 5, 1), 'zh', now)).toBe(new Intl.DateTimeFormat('zh', { day: 'numeric', month: 'long' }).format(local(2026, 5, 1)))
    expect(parseTimestamp('')).toBeNull()
  })
})
