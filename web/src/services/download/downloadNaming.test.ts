import { describe, expect, it } from 'vitest'
import { cacheFileName, cacheKey, safeSaveName, saveFilters, stringHash } from './cacheNaming'
import { statusInText, toDownloadError } from './downloadErrors'
import { admittedDownloadUrl } from './downloadHosts'
import { autoDownloadRefusal, DEFAULT_CACHE_CAP_BYTES, type DownloadPolicy } from './downloadPolicy'
import { HttpError, NetworkError } from '@/services/api/apiErrors'

describe('cache file names', () => {
  const key = 'https://s3.x/objects/1/report'
  const base = cacheFileName(key).replace(/\.bin$/, '')
  const cases: Array<[string, string | null, string | null, string]> = [
    ['the extension of the name, as written', 'report.final.PDF', null, '.PDF'],
    ['no point: by MIME type', 'photo', 'image/webp', '.webp'],
    ['neither', null, null, '.bin'],
    ['a name that would make a directory', 'a.b/c', 'image/png', '.png'],
    ['a NUL in the extension', 'x.p\u0000ng', 'image/jpeg', '.jpg'],
    ['a control character', 'x.pn\ng', null, '.bin'],
    ['an extension of 300 characters', `x.${'a'.repeat(300)}`, 'video/mp4', '.mp4'],
    ['dot-dot', '..', 'application/pdf', '.pdf'],
    ['a point at the end', 'file.', null, '.bin'],
  ]
  it.each(cases)('%s', (_what, name, mime, extension) => {
    expect(cacheFileName(key, name, mime)).toBe(base + extension)
  })

  it('one name per object whatever the signature; never a directory or a dot segment', () => {
    expect(cacheKey('https://s3.x/o/1?X-Amz-Signature=a')).toBe(cacheKey('https://s3.x/o/1?X-Amz-Signature=b'))
    for (const [, name, mime] of cases) expect(cacheFileName(key, name, mime)).toMatch(/^[a-z0-9]+-[a-z0-9]+-[a-z0-9]+\.[A-Za-z0-9]{1,15}$/)
  })

  it('keys whose 32-bit hashes clash still get files of their own', () => {
    // "Aa" and "BB" hash alike, seeded or not, so the two keys share length and both hashes.
    const a = 'https://s3.x/objects/Aa'
    const b = 'https://s3.x/objects/BB'
    expect([stringHash(a, 0), stringHash(a, 5381)]).toEqual([stringHash(b, 0), stringHash(b, 5381)])
    expect(cacheFileName(a)).not.toBe(cacheFileName(b))
  })
})

describe('names suggested for saving', () => {
  const cases: Array<[string | null, string | null, string]> = [
    ['a/b:c?.txt', null, 'b_c_.txt'],
    ['C:\\Users\\x\\plan.pdf', null, 'plan.pdf'],
    ['..hidden', null, 'hidden'],
    ['a\u0000b\u001fc|d#e.png', null, 'a_b_c_d_e.png'],
    ['  spaced  ', null, 'spaced'],
    [`${'n'.repeat(130)}.txt`, null, 'n'.repeat(120)],
    ['', 'image/png', 'file.png'],
    ['///', null, 'file.bin'],
    [null, 'application/pdf', 'file.pdf'],
  ]
  it.each(cases)('%s', (name, mime, expected) => {
    expect(safeSaveName(name, mime)).toBe(expected)
  })

  it.each([
    ['b_c_.txt', [{ name: 'TXT', extensions: ['txt'] }]],
    ['x.abcdefghijklmnop', []],
    ['noextension', []],
  ])('the dialog filter for %s', (name, filters) => {
    expect(saveFilters(name)).toEqual(filters)
  })
})

describe('the status of a failed download', () => {
  const cases: Array<[string, number | null]> = [
    ['download failed: HTTP status 404', 404],
    ['download failed: HTTP status 503', 503],
    ['HTTP/1.1 429 Too Many Requests', 429],
    ['download failed: Could not connect to https://s3.x:8443/objects/a4501b/f.png?X-Amz-Signature=404f', null],
    ['download failed: Failed to connect to localhost port 443 after 3 ms', null],
    ['download failed: Operation timed out after 30000 milliseconds with 4500 bytes received', null],
    ['download failed: timeout after 500ms', null],
    ['create /tmp/x/404/y.bin: No such file or directory', null],
  ]
  it.each(cases)('%s', (text, status) => {
    expect(statusInText(text)).toBe(status)
  })

  it.each([
    ['download failed: HTTP status 404', HttpError, 404],
    ['write: No such file or directory', HttpError, 404],
    ['download failed: Could not resolve host: s3.x', NetworkError, 0],
  ])('%s becomes the right kind', (text, kind, status) => {
    const converted = toDownloadError(text)
    expect(converted).toBeInstanceOf(kind)
    if (status) expect((converted as HttpError).status).toBe(status)
    expect(converted.cause).toBe(text)
  })
})

describe('download addresses', () => {
  const api = 'http://localhost:8080'
  it.each([
    ['http://localhost:8080/objects/1/a.png?X-Amz-Date=1', true],
    ['https://s3.halvoren.example/b/o', true],
    ['https://bucket.s3.halvoren.example/o', true],
    ['http://s3.halvoren.example/o', false],
    ['https://s3.halvoren.example.evil.test/o', false],
    ['https://evil.test/s3.halvoren.example', false],
    ['http://127.0.0.1:8080/objects/1/a.png', true],
    ['http://127.0.0.1:9090/objects/1/a.png', false],
    ['https://localhost:8080/objects/1/a.png', false],
    ['http://localhost:8081/x', false],
    ['file:///etc/passwd', false],
    ['https://user:pw@s3.halvoren.example/o', false],
    ['not a url', false],
  ])('%s', (url, admitted) => {
    expect(admittedDownloadUrl(url, api, 's3.halvoren.example')).toBe(admitted)
  })
})

describe('automatic downloads', () => {
  const policy: DownloadPolicy = {
    imageLimitBytes: 5242880, videoLimitBytes: 52428800, cacheCapBytes: DEFAULT_CACHE_CAP_BYTES,
    autoDownloadOnMobileData: false, ttlMs: 0, maxConcurrent: 3, maxAttempts: 3,
  }
  it.each([
    ['image/png', 5242880, 'wifi', null],
    ['image/png', 5242881, 'wifi', 'too large'],
    ['video/mp4', 52428800, 'wifi', null],
    ['video/mp4', 52428801, 'wifi', 'too large'],
    ['video/mp4', null, 'wifi', 'unknown size'],
    ['image/jpeg', undefined, 'wifi', 'unknown size'],
    ['application/pdf', 10, 'wifi', 'not media'],
    ['image/png', 10, 'cellular', 'mobile data'],
  ])('%s of %s bytes on %s', (mime, size, connection, refusal) => {
    expect(autoDownloadRefusal(mime, size as number | null | undefined, policy, connection)).toBe(refusal)
  })
})
