import { describe, expect, it, vi } from 'vitest'
import { HttpError, NetworkError } from '@/services/api/apiErrors'
import { decodeTextHead, readTextHead, type HeadSources } from './textHead'

const bytes = (...values: number[]) => new Uint8Array(values)
const utf8 = (text: string) => new TextEncoder().encode(text)

describe('decodeTextHead', () => {
  const cases: Array<[string, Uint8Array, number, string, boolean]> = [
    ['short text as is', utf8('hello\nworld'), 16, 'hello\nworld', false],
    ['exactly the limit is whole', utf8('abcd'), 4, 'abcd', false],
    ['one byte over is cut and flagged', utf8('abcde'), 4, 'abcd', true],
    ['a malformed byte becomes the replacement mark', bytes(0x61, 0xff, 0x62), 8, 'a\uFFFDb', false],
    // "é" is two bytes; the limit falls between them.
    ['a character cut by the limit is left out', utf8('abé!'), 3, 'ab', true],
    ['a Khmer character cut by the limit is left out', utf8('កខ'), 4, 'ក', true],
    ['empty file', bytes(), 4, '', false],
  ]
  it.each(cases)('%s', (_name, input, limit, text, truncated) => {
    expect(decodeTextHead(input, limit)).toEqual({ text, truncated })
  })
})

/** A response whose body comes in chunks; counts how many were pulled and whether it was cancelled. */
function chunkedResponse(chunkSize: number, chunks: number, status = 200) {
  let pulled = 0
  let cancelled = false
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (pulled >= chunks) return controller.close()
      pulled++
      controller.enqueue(new Uint8Array(chunkSize).fill(0x61))
    },
    cancel() {
      cancelled = true
    },
  })
  return { response: new Response(body, { status }), pulled: () => pulled, cancelled: () => cancelled }
}

function sources(overrides: Partial<HeadSources>): HeadSources {
  return {
    cachedPath: async () => null,
    readHead: vi.fn(async () => bytes()),
    fetch: vi.fn(async () => new Response('')),
    ...overrides,
  }
}

describe('readTextHead', () => {
  it('reads a cached file through the bounded read, one byte past the limit', async () => {
    const readHead = vi.fn(async (_path: string, max: number) => new Uint8Array(max).fill(0x62))
    const fetch = vi.fn()
    const head = await readTextHead('http://files/log.txt', 8, sources({ cachedPath: async () => 'downloads/log.txt', readHead, fetch }))
    expect(readHead).toHaveBeenCalledWith('downloads/log.txt', 9)
    expect(fetch).not.toHaveBeenCalled()
    expect(head).toEqual({ text: 'bbbbbbbb', truncated: true })
  })

  it('stops reading a large download at the limit and lets the rest go', async () => {
    // 100 MB in 64 KiB chunks: only the first few may be pulled.
    const stream = chunkedResponse(65536, 1600)
    const head = await readTextHead('http://files/big.log', 524288, sources({ fetch: async () => stream.response }))
    expect(head.text).toHaveLength(524288)
    expect(head.truncated).toBe(true)
    expect(stream.pulled()).toBeLessThanOrEqual(10)
    expect(stream.cancelled()).toBe(true)
  })

  it('a download shorter than the limit is whole', async () => {
    const stream = chunkedResponse(100, 3)
    expect(await readTextHead('http://files/a.txt', 1000, sources({ fetch: async () => stream.response }))).toEqual({ text: 'a'.repeat(300), truncated: false })
  })

  it('asks the host for the head only, one byte past the limit', async () => {
    const fetch = vi.fn(async () => new Response('a'.repeat(9), { status: 206 }))
    expect(await readTextHead('http://files/big.log', 8, sources({ fetch }))).toEqual({ text: 'a'.repeat(8), truncated: true })
    expect(fetch).toHaveBeenCalledTimes(1)
    expect(fetch).toHaveBeenCalledWith('http://files/big.log', { cache: 'no-store', headers: { Range: 'bytes=0-8' } })
  })

  it('asks again without the range when the host refuses the header', async () => {
    const fetch = vi.fn(async (_url: string, init: RequestInit) => {
      if (init.headers) throw new TypeError('Preflight response is not successful')
      return new Response('abc')
    })
    expect(await readTextHead('http://files/a.txt', 8, sources({ fetch }))).toEqual({ text: 'abc', truncated: false })
    expect(fetch).toHaveBeenCalledTimes(2)
  })

  it('an empty file, whose range cannot be served, is an empty text', async () => {
    const fetch = async () => new Response('', { status: 416 })
    expect(await readTextHead('http://files/empty.txt', 8, sources({ fetch }))).toEqual({ text: '', truncated: false })
  })

  const failures: Array<[string, HeadSources['fetch'], unknown]> = [
    ['an HTTP error keeps its status', async () => new Response('gone', { status: 404 }), HttpError],
    ['a transport failure is a network error', async () => Promise.reject(new TypeError('Load failed')), NetworkError],
  ]
  it.each(failures)('%s', async (_name, fetch, kind) => {
    await expect(readTextHead('http://files/a.txt', 10, sources({ fetch }))).rejects.toBeInstanceOf(kind)
  })
})
