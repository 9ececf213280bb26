// Day labels and dates of messages, in the user's local calendar.
import { formatClock } from './clockFormat'
import type { Translate } from './translate'

export type Timestamp = string | number | Date | null | undefined

const DAY_MS = 86400000

export function parseTimestamp(ts: Timestamp): Date | null {
  if (ts === null || ts === undefined || ts === '') return null
  const date = ts instanceof Date ? new Date(ts.getTime()) : new Date(ts)
  return Number.isNaN(date.getTime()) ? null : date
}

const pad = (n: number) => String(n).padStart(2, '0')

export function dayKey(ts: Timestamp): string {
  const d = parseTimestamp(ts)
  return d ? `${String(d.getFullYear()).padStart(4, '0')}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}` : ''
}

function localMidnight(d: Date): number {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime()
}

/** 0 for today, 1 for yesterday, −1 for anything else; rounding absorbs daylight-saving days. */
export function dayDifference(ts: Timestamp, now: Timestamp = Date.now()): number {
  const d = parseTimestamp(ts)
  const n = parseTimestamp(now)
  if (!d || !n) return -1
  const days = Math.round((localMidnight(n) - localMidnight(d)) / DAY_MS)
  return days === 0 || days === 1 ? days : -1
}

// A formatter is costly to build and a list draws one date per row: each kind is built once.
const dateFormats = new Map<string, Intl.DateTimeFormat>()
function dateFormat(locale: string, month: 'long' | 'short', withYear: boolean): Intl.DateTimeFormat {
  const key = `${locale}|${month}|${withYear}`
  let format = dateFormats.get(key)
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { day: 'numeric', month, ...(withYear ? { year: 'numeric' } : {}) })
    dateFormats.set(key, format)
  }
  return format
}

export function formatDate(
  ts: Timestamp,
  locale: string,
  now: Timestamp = Date.now(),
  month: 'long' | 'short' = 'long',
): string {
  const d = parseTimestamp(ts)
  if (!d) return ''
  const n = parseTimestamp(now)
  const withYear = !n || n.getFullYear() !== d.getFullYear()
  return dateFormat(locale, month, withYear).format(d)
}

export function shortWhen(ts: Timestamp, t: Translate, locale: string, now: Timestamp = Date.now()): string {
  if (!parseTimestamp(ts)) return ''
  const days = dayDifference(ts, now)
  if (days === 0) return formatClock(ts)
  if (days === 1) return t('chat.yesterday')
  return formatDate(ts, locale, now, 'short')
}

export function longWhen(ts: Timestamp, t: Translate, locale: string, now: Timestamp = Date.now()): string {
  if (!parseTimestamp(ts)) return ''
  const clock = formatClock(ts)
  if (dayDifference(ts, now) === 0) return `${t('chat.today')}, ${clock}`
  return `${shortWhen(ts, t, locale, now)}, ${clock}`
}
