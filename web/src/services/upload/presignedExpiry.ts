// When a presigned object-storage URL stops working, read from its own query.

const DATE_PATTERN = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/

function queryValue(url: string, name: string): string | null {
  const match = new RegExp(`[?&]${name}=([^&#]*)`).exec(url)
  if (!match) return null
  try {
    return decodeURIComponent(match[1])
  } catch {
    return null
  }
}

/** Milliseconds since the epoch, or null when the URL does not say. */
export function presignedExpiry(url: string): number | null {
  const date = queryValue(url, 'X-Amz-Date')
  const expires = queryValue(url, 'X-Amz-Expires')
  if (date === null || expires === null || !/^\d+$/.test(expires)) return null
  const m = DATE_PATTERN.exec(date)
  if (!m) return null
  const signedAt = Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6])
  return signedAt + Number(expires) * 1000
}

export function isPresignedExpired(url: string, now: number = Date.now()): boolean {
  const expiry = presignedExpiry(url)
  return expiry !== null && expiry <= now
}
