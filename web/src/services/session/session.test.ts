import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { installFakeFetch, jsonReply } from '@/services/api/testing/fakeFetch'
import { reloadAtRoot } from './pageReload'
import {
  decodeTokenPayload,
  endSession,
  isTokenExpiring,
  onSessionEnded,
  onTokenRefreshed,
  refreshIfExpiring,
  rememberRedirect,
  takeRedirect,
  takeSessionEndReason,
} from './index'

vi.mock('./pageReload', () => ({ reloadAtRoot: vi.fn() }))

function jwt(payload: unknown): string {
  const body = btoa(JSON.stringify(payload)).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '')
  return `eyJhbGciOiJIUzI1NiJ9.${body}.c2ln`
}

const NOW = 1_800_000_000

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] })
  vi.setSystemTime(NOW * 1000)
  await clearPrefs()
})

afterEach(() => {
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.clearAllMocks()
  onSessionEnded(() => undefined)
  onTokenRefreshed(() => undefined)
})

describe('token expiry', () => {
  it.each([
    { name: 'far from expiry', token: jwt({ exp: NOW + 3600 }), expiring: false },
    { name: 'inside the margin', token: jwt({ exp: NOW + 60 }), expiring: true },
    { name: 'just outside the margin', token: jwt({ exp: NOW + 61 }), expiring: false },
    { name: 'without exp', token: jwt({ sub: 'u' }), expiring: true },
    { name: 'with a text exp', token: jwt({ exp: String(NOW + 3600) }), expiring: true },
    { name: 'of two parts', token: 'a.b', expiring: true },
    { name: 'with a payload that is not JSON', token: 'a.bm90IGpzb24.c', expiring: true },
  ])('a token $name', ({ token, expiring }) => {
    expect(isTokenExpiring(token)).toBe(expiring)
  })

  it('decodes base64url payloads that need padding and carry - and _', () => {
    const payload = { sub: '>>>???', exp: 1 }
    expect(decodeTokenPayload(jwt(payload))).toEqual(payload)
  })
})

describe('refreshIfExpiring', () => {
  it.each([
    { name: 'no token', token: null, refreshes: 0 },
    { name: 'a fresh token', token: jwt({ exp: NOW + 3600 }), refreshes: 0 },
    { name: 'a token expiring within 2 minutes', token: jwt({ exp: NOW + 100 }), refreshes: 1 },
  ])('with $name refreshes $refreshes times', async ({ token, refreshes }) => {
    if (token) await setPref('token', token)
    await setPref('refreshToken', 'r')
    const fake = installFakeFetch(() => jsonReply(200, { token: 'fresh' }))
    const hook = vi.fn()
    onTokenRefreshed(hook)
    await refreshIfExpiring()
    expect(fake.calls).toHaveLength(refreshes)
    expect(hook).toHaveBeenCalledTimes(refreshes)
  })

  it('a throwing token hook is logged and the new token still answers', async () => {
    await setPref('token', jwt({ exp: NOW }))
    await setPref('refreshToken', 'r')
    installFakeFetch(() => jsonReply(200, { token: 'fresh' }))
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    onTokenRefreshed(() => {
      throw new Error('boom')
    })
    await refreshIfExpiring()
    expect(await getPref('token')).toBe('fresh')
    expect(log).toHaveBeenCalledWith('[session] token refresh handler failed', expect.any(Error))
  })
})

describe('endSession', () => {
  it.each([
    { reason: undefined, shown: null },
    { reason: 'teamDeleted' as const, shown: 'teamDeleted' },
    { reason: 'removed' as const, shown: 'removed' },
  ])('with reason $reason wipes, reloads and leaves the reason for one visit', async ({ reason, shown }) => {
    await setPref('token', 't')
    await setPref('locale', 'km')
    await expect(endSession(reason)).rejects.toThrow('Unauthorized')
    expect(reloadAtRoot).toHaveBeenCalledTimes(1)
    expect(await getPref('token')).toBeNull()
    expect(await getPref('locale')).toBe('km')
    expect(await takeSessionEndReason()).toBe(shown)
    expect(await takeSessionEndReason()).toBeNull()
  })

  it('goes on when the purge hook fails', async () => {
    await setPref('token', 't')
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined)
    onSessionEnded(() => Promise.reject(new Error('cache busy')))
    await expect(endSession()).rejects.toThrow('Unauthorized')
    expect(log).toHaveBeenCalledWith('[session] session end handler failed', expect.any(Error))
    expect(await getPref('token')).toBeNull()
    expect(reloadAtRoot).toHaveBeenCalled()
  })

  it('answers no reason for a stored value it does not know', async () => {
    await setPref('sessionEndReason', 'hacked')
    expect(await takeSessionEndReason()).toBeNull()
  })
})

describe('postLoginRedirect', () => {
  it('answers the remembered address once', () => {
    rememberRedirect('/board/b1?card=c2')
    expect(takeRedirect()).toBe('/board/b1?card=c2')
    expect(takeRedirect()).toBeNull()
  })
})
