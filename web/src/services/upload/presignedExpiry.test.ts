import { describe, expect, it } from 'vitest'
import { isPresignedExpired, presignedExpiry } from './presignedExpiry'

const at = (iso: string) => Date.parse(iso)

describe('presigned URL expiry', () => {
  const cases: Array<[string, string, number | null]> = [
    ['midnight plus 600 s', 'https://s3.x/o?X-Amz-Date=20261217T000000Z&X-Amz-Expires=600', at('2026-12-17T00:10:00Z')],
    ['parameters after "&", in any order', 'https://s3.x/o?a=1&X-Amz-Expires=60&X-Amz-Date=20261217T235930Z', at('2026-12-18T00:00:30Z')],
    ['no X-Amz-Expires', 'https://s3.x/o?X-Amz-Date=20261217T000000Z', null],
    ['no X-Amz-Date', 'https://s3.x/o?X-Amz-Expires=600', null],
    ['a date of another form', 'https://s3.x/o?X-Amz-Date=2026-12-17&X-Amz-Expires=600', null],
    ['a name that merely ends like the parameter', 'https://s3.x/o?NotX-Amz-Date=20261217T000000Z&X-Amz-Expires=600', null],
  ]
  it.each(cases)('%s', (_what, url, expiry) => {
    expect(presignedExpiry(url)).toBe(expiry)
  })

  it('is expired from the expiry on, and never without one', () => {
    const url = 'https://s3.x/o?X-Amz-Date=20261217T000000Z&X-Amz-Expires=600'
    expect(isPresignedExpired(url, at('2026-12-17T00:09:59Z'))).toBe(false)
    expect(isPresignedExpired(url, at('2026-12-17T00:10:00Z'))).toBe(true)
    expect(isPresignedExpired('https://s3.x/o?X-Amz-Date=20000101T000000Z', at('2026-12-17T00:00:00Z'))).toBe(false)
  })
})
