import { describe, expect, it } from 'vitest'
import { shouldReport } from './analytics'

class NetworkError extends Error {
  name = 'NetworkError'
}

function httpFailure(status: number) {
  return Object.assign(new Error('body'), { status })
}

describe('shouldReport', () => {
  it.each([
    ['a transport failure', new NetworkError('Network request failed'), false],
    ['HTTP 401', httpFailure(401), false],
    ['HTTP 403', httpFailure(403), false],
    ['HTTP 404', httpFailure(404), false],
    ['HTTP 409', httpFailure(409), true],
    ['HTTP 500', httpFailure(500), true],
    ['a plain error', new Error('boom'), true],
    ['a thrown string', 'boom', true],
    ['nothing', undefined, true],
  ])('%s → %s', (_name, error, expected) => {
    expect(shouldReport(error)).toBe(expected)
  })
})
