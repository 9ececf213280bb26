// The access token is a JWT; only its expiry is read here, never its signature.

export function decodeTokenPayload(token: string): Record<string, unknown> | null {
  const parts = token.split('.')
  if (parts.length !== 3) return null
  let base64 = parts[1].replace(/-/g, '+').replace(/_/g, '/')
  while (base64.length % 4 !== 0) base64 += '='
  try {
    const value: unknown = JSON.parse(atob(base64))
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : null
  } catch {
    return null
  }
}

export function isTokenExpiring(token: string, marginSeconds = 60): boolean {
  const exp = decodeTokenPayload(token)?.exp
  if (typeof exp !== 'number' || !Number.isFinite(exp)) return true
  return exp <= Math.floor(Date.now() / 1000) + marginSeconds
}
