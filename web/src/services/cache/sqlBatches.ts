// Helpers for statements that bind many values: SQLite allows 999 per statement.
import type { SqlValue } from './sqliteDriver'

export function chunk<T>(items: T[], size: number): T[][] {
  const out: T[][] = []
  for (let i = 0; i < items.length; i += size) out.push(items.slice(i, i + size))
  return out
}

/** "?, ?, ?" for n values. */
export function marks(n: number): string {
  return Array.from({ length: n }, () => '?').join(', ')
}

/** "(?, ?), (?, ?)" for `rows` rows of `width` values. */
export function rowMarks(rows: number, width: number): string {
  const row = `(${marks(width)})`
  return Array.from({ length: rows }, () => row).join(', ')
}

/** A LIKE pattern that finds `text` anywhere, with the pattern characters taken literally (ESCAPE '\'). */
export function containsPattern(text: string): string {
  return `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`
}

export function jsonText(value: unknown): SqlValue {
  if (value === undefined || value === null) return null
  try {
    return JSON.stringify(value) ?? null
  } catch {
    return null
  }
}
