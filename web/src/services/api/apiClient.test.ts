import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { onSessionEnded, onTokenRefreshed } from '@/services/session'
import { reloadAtRoot } from '@/services/session/pageReload'
import { apiDelete, apiGet, apiPost, apiPostForm, withQuery } from './apiClient'
import { errorStatus, isNetworkError, parseErrorBody } from './apiErrors'
import { installFakeFetch, jsonReply, textReply, type RecordedCall } from './testing/fakeFetch'

vi.mock('@/services/session/pageReload', () => ({ reloadAtRoot: vi.fn() }))

const purge = vi.fn()

beforeEach(async () => {
  await clearPrefs()
  await setPref('token', 'old-access')
  await setPref('refreshToken', 'old-refresh')
  await setPref('theme', 'dark')
  onSessionEnded(purge)
  onTokenRefreshed(() => undefined)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.clearAllMocks()
})

const bearer = (call: RecordedCall) => call.headers.Authorization

/** Answers 401 to the old token and 200 to the new one; the refresh answer is the case's own. */
function tokenRoute(refreshReply: () => Response | Error) {
  return (call: RecordedCall) => {
    if (call.path === '/auth/refresh') return refreshReply()
    return bearer(call) === 'Bearer new-access' ? jsonReply(200, { ok: call.path }) : textReply(401, '')
  }
}

async function sessionWasEnded(): Promise<boolean> {
  return vi.mocked(reloadAtRoot).mock.calls.length > 0 && (await getPref('token')) === null
}

describe('the 401 rule', () => {
  it('shares one refresh between concurrent 401s and retries each with the new token', async () => {
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const fake = installFakeFetch((call) =>
      call.path === '/auth/refresh'
        ? async () => {
            await gate
            return jsonReply(200, { token: 'new-access', refresh_token: 'new-refresh' })
          }
        : tokenRoute(() => new Error('unused'))(call),
    )
    const both = Promise.all([apiGet('/teams'), apiGet('/config')])
    await vi.waitFor(() => expect(fake.callsTo('/auth/refresh')).toHaveLength(1))
    release()
    expect(await both).toEqual([{ ok: '/teams' }, { ok: '/config' }])
    expect(fake.callsTo('/auth/refresh')).toHaveLength(1)
    expect(fake.callsTo('/auth/refresh')[0].headers.Authorization).toBeUndefined()
    expect(JSON.parse(String(fake.callsTo('/auth/refresh')[0].body))).toEqual({ refresh_token: 'old-refresh' })
    expect(await getPref('token')).toBe('new-access')
    expect(await getPref('refreshToken')).toBe('new-refresh')
  })

  it('a 401 that comes back after another request already refreshed retries with that token, refreshing no more', async () => {
    let release!: () => void
    const late = new Promise<void>((resolve) => (release = resolve))
    const fake = installFakeFetch((call) =>
      call.path === '/slow' && bearer(call) === 'Bearer old-access'
        ? async () => {
            await late
            return textReply(401, '')
          }
        : tokenRoute(() => jsonReply(200, { token: 'new-access', refresh_token: 'new-refresh' }))(call),
    )
    const slow = apiGet('/slow')
    expect(await apiGet('/teams')).toEqual({ ok: '/teams' })
    release()
    expect(await slow).toEqual({ ok: '/slow' })
    expect(fake.callsTo('/auth/refresh')).toHaveLength(1)
    expect(fake.callsTo('/slow').map(bearer)).toEqual(['Bearer old-access', 'Bearer new-access'])
  })

  it('ends the session when the retry is refused again', async () => {
    installFakeFetch((call) =>
      call.path === '/auth/refresh' ? jsonReply(200, { token: 'new-access' }) : textReply(401, ''),
    )
    await expect(apiGet('/teams')).rejects.toThrow('Unauthorized')
    expect(purge).toHaveBeenCalledTimes(1)
    expect(await sessionWasEnded()).toBe(true)
    expect(await getPref('theme')).toBe('dark')
  })

  it('never refreshes for a 401 under /auth', async () => {
    const fake = installFakeFetch(() => jsonReply(401, { error: 'That code is not valid', code: 'invalid_code' }))
    const failure = await apiPost('/auth/verify_totp', { code: '000000' }).catch((e: unknown) => e)
    expect(errorStatus(failure)).toBe(401)
    expect(parseErrorBody(failure)).toEqual({ error: 'That code is not valid', code: 'invalid_code' })
    expect(fake.callsTo('/auth/refresh')).toHaveLength(0)
    expect(reloadAtRoot).not.toHaveBeenCalled()
  })

  it('keeps the old refresh token when the answer carries none', async () => {
    installFakeFetch(tokenRoute(() => jsonReply(200, { token: 'new-access' })))
    await apiGet('/teams')
    expect(await getPref('refreshToken')).toBe('old-refresh')
  })

  it.each([
    { name: '401', reply: () => textReply(401, ''), ends: true },
    { name: '403', reply: () => textReply(403, ''), ends: true },
    { name: '500', reply: () => textReply(500, 'busy'), ends: false, message: 'refresh failed: 500' },
    { name: 'a transport failure', reply: () => new TypeError('offline'), ends: false, network: true },
    { name: 'a captive portal page', reply: () => textReply(200, '<html>Log in to the Wi-Fi</html>'), ends: false },
    { name: 'a truncated answer', reply: () => textReply(200, '{"token":"new-acc'), ends: false },
    { name: 'an empty answer', reply: () => textReply(200, ''), ends: false },
    { name: 'a token of the wrong type', reply: () => jsonReply(200, { token: 42 }), ends: false },
    { name: 'an empty token', reply: () => jsonReply(200, { token: '' }), ends: false },
  ])('a refresh answered with $name ends the session: $ends', async ({ reply, ends, message, network }) => {
    installFakeFetch(tokenRoute(reply))
    const failure = await apiGet('/teams').catch((e: unknown) => e)
    expect(await sessionWasEnded()).toBe(ends)
    if (ends) {
      expect(String(failure)).toContain('Unauthorized')
      return
    }
    expect(await getPref('token')).toBe('old-access')
    expect(await getPref('refreshToken')).toBe('old-refresh')
    expect(purge).not.toHaveBeenCalled()
    if (message) expect((failure as Error).message).toBe(message)
    expect(isNetworkError(failure)).toBe(!!network)
  })

  it('ends the session without asking when no refresh token is stored', async () => {
    await setPref('refreshToken', '')
    const fake = installFakeFetch(tokenRoute(() => jsonReply(200, { token: 'new-access' })))
    await expect(apiGet('/teams')).rejects.toThrow('Unauthorized')
    expect(fake.callsTo('/auth/refresh')).toHaveLength(0)
  })
})

describe('answers', () => {
  it.each([
    { name: '204', reply: () => textReply(204, ''), result: null },
    { name: 'an empty 200', reply: () => textReply(200, ''), result: null },
    { name: 'JSON', reply: () => jsonReply(200, { teams: [] }), result: { teams: [] } },
  ])('$name answers its value', async ({ reply, result }) => {
    installFakeFetch(reply)
    expect(await apiGet('/teams')).toEqual(result)
  })

  it.each([
    { body: 'oops', message: 'Invalid JSON response (status 200, 4B): oops' },
    {
      body: '<html>\n\n  <body>   Sign in to the hotel network to continue browsing</body></html>',
      message: 'Invalid JSON response (status 200, 82B): <html> <body> Sign in to the hotel ',
    },
  ])('a 2xx body that is not JSON fails with a short message', async ({ body, message }) => {
    installFakeFetch(() => textReply(200, body))
    await expect(apiGet('/teams')).rejects.toThrow(message)
  })

  it('a failure carries its status and the service body', async () => {
    installFakeFetch(() => jsonReply(409, { error: 'Limit reached', code: 'limit' }))
    const failure = await apiDelete('/teams/t1', { confirm_name: 'x' }).catch((e: unknown) => e)
    expect(errorStatus(failure)).toBe(409)
    expect(parseErrorBody(failure)).toEqual({ error: 'Limit reached', code: 'limit' })
  })

  it('a transport failure is a NetworkError', async () => {
    installFakeFetch(() => new TypeError('Load failed'))
    const failure = await apiGet('/teams').catch((e: unknown) => e)
    expect(isNetworkError(failure)).toBe(true)
    expect((failure as Error).message).toBe('Network request failed')
  })

  it('a cancelled upload stays a cancel, not a lost connection', async () => {
    installFakeFetch(() => new DOMException('aborted', 'AbortError'))
    const failure = await apiPostForm('/teams/t/upload/file', new FormData(), new AbortController().signal).catch(
      (e: unknown) => e,
    )
    expect(isNetworkError(failure)).toBe(false)
    expect((failure as Error).name).toBe('AbortError')
  })
})

describe('request shape', () => {
  it.each([
    { name: 'JSON body', send: () => apiPost('/x', { a: 1 }), type: 'application/json', body: '{"a":1}' },
    { name: 'no body', send: () => apiPost('/x'), type: undefined, body: undefined },
    { name: 'form', send: () => apiPostForm('/x', new FormData()), type: undefined, body: 'form' },
  ])('$name', async ({ send, type, body }) => {
    const fake = installFakeFetch(() => textReply(204, ''))
    await send()
    const [call] = fake.calls
    expect(call.url).toBe('http://localhost:8080/x')
    expect(call.headers.Authorization).toBe('Bearer old-access')
    expect(call.headers['Content-Type']).toBe(type)
    expect(call.body instanceof FormData ? 'form' : call.body).toBe(body)
  })

  it.each([
    { params: { limit: 30, before: undefined }, path: '/m?limit=30' },
    { params: { q: 'a b&c', unorganized: true, folder_id: null }, path: '/m?q=a+b%26c&unorganized=true' },
    { params: {}, path: '/m' },
  ])('withQuery $path', ({ params, path }) => {
    expect(withQuery('/m', params)).toBe(path)
  })
})

describe('parseErrorBody', () => {
  it.each([
    { input: '', result: null },
    { input: 'Bad gateway', result: { error: 'Bad gateway' } },
    { input: '{not json', result: { error: '{not json' } },
    { input: '["a"]', result: { error: '["a"]' } },
    { input: '{"error":5}', result: { error: '{"error":5}' } },
    { input: '{"code":"invalid_code"}', result: { error: '', code: 'invalid_code' } },
    { input: ' {"error":"No","code":"x"}', result: { error: 'No', code: 'x' } },
  ])('$input', ({ input, result }) => {
    expect(parseErrorBody(input)).toEqual(result)
  })
})
