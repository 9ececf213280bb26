// The native SQL bridge answers a BLOB as {"$blob": BASE64}; rows reach the cache with bytes instead.
import type { Row } from './sqliteDriver'

const BLOB_KEY = '$blob'

function blobText(value: unknown): string | undefined {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return undefined
  const keys = Object.keys(value)
  const text = (value as Record<string, unknown>)[BLOB_KEY]
  return keys.length === 1 && typeof text === 'string' ? text : undefined
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text)
  const bytes = new Uint8Array(binary.length)
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i)
  return bytes
}

/** Replaces every blob value of the rows, in place, by its bytes. */
export function decodeBlobValues(rows: Row[]): Row[] {
  for (const row of rows) {
    for (const [column, value] of Object.entries(row)) {
      const text = blobText(value)
      if (text !== undefined) row[column] = decodeBase64(text)
    }
  }
  return rows
}
