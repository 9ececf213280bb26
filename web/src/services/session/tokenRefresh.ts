// One token refresh at a time: every caller that needs a new access token shares the pending one.
import { apiUrl } from '@/services/api/apiBase'
import { NetworkError } from '@/services/api/apiErrors'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { endSession } from './sessionEnd'
import { isTokenExpiring } from './tokenPayload'

let tokenRefreshedHook: ((token: string) => unknown) | null = null
let pending: Promise<string> | null = null

export function onTokenRefreshed(hook: (token: string) => unknown): void {
  tokenRefreshedHook = hook
}

export function readToken(): Promise<string | null> {
  return getPref(PREF.token)
}

export function refreshSession(): Promise<string> {
  if (!pending) {
    pending = refreshOnce().finally(() => {
      pending = null
    })
  }
  return pending
}

export async function refreshIfExpiring(marginSeconds = 120): Promise<void> {
  const token = await readToken()
  if (token && isTokenExpiring(token, marginSeconds)) await refreshSession()
}

function readNewToken(text: string): { token: string; refreshToken: string | null } | null {
  let value: unknown
  try {
    value = JSON.parse(text)
  } catch {
    return null
  }
  if (!value || typeof value !== 'object') return null
  const { token, refresh_token: refreshToken } = value as { token?: unknown; refresh_token?: unknown }
  if (typeof token !== 'string' || !token) return null
  return { token, refreshToken: typeof refreshToken === 'string' && refreshToken ? refreshToken : null }
}

async function refreshOnce(): Promise<string> {
  const refreshToken = await getPref(PREF.refreshToken)
  if (!refreshToken) return endSession()

  let response: Response
  let text: string
  try {
    response = await fetch(apiUrl('/auth/refresh'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: refreshToken }),
    })
    text = await response.text()
  } catch {
    throw new NetworkError()
  }
  if (response.status === 401 || response.status === 403) return endSession()
  if (!response.ok) throw new Error(`refresh failed: ${response.status}`)

  // A 2xx without a usable token (a captive portal's page, a cut-off answer) is transient: the
  // session and everything stored with it stay.
  const answer = readNewToken(text)
  if (!answer) throw new Error(`refresh failed: ${response.status}`)

  await setPref(PREF.token, answer.token)
  if (answer.refreshToken) await setPref(PREF.refreshToken, answer.refreshToken)
  try {
    await tokenRefreshedHook?.(answer.token)
  } catch (error) {
    console.error('[session] token refresh handler failed', error)
  }
  return answer.token
}
