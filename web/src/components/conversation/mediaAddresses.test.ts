import { describe, expect, it } from 'vitest'
import { createMediaAddresses } from './mediaAddresses'

const NOW = Date.UTC(2026, 11, 17, 12, 0, 0)
const stamp = (ms: number) => new Date(ms).toISOString().replace(/[-:]/g, '').replace(/\.\d{3}/, '')
// A signed address of one stored file, signed `ago` seconds before now and valid for `ttl` seconds.
const signed = (file: string, ago: number, ttl = 3600) =>
  `http://127.0.0.1:8080/objects/${file}/photo.jpg?X-Amz-Date=${stamp(NOW - ago * 1000)}&X-Amz-Expires=${ttl}&X-Amz-Signature=${file}${ago}`

const A_PAGE1 = signed('a', 30)
const A_PAGE2 = signed('a', 10)
const A_EXPIRED = signed('a', 7200)
const A_EXPIRED_OLDER = signed('a', 9000)
const B_PAGE2 = signed('b', 10)

describe('media addresses', () => {
  it.each([
    { name: 'a later page keeps the first address of the same file', seen: [A_PAGE1, A_PAGE2], expected: [A_PAGE1, A_PAGE1] },
    { name: 'another file keeps its own address', seen: [A_PAGE1, B_PAGE2], expected: [A_PAGE1, B_PAGE2] },
    { name: 'an expired address gives way to a fresh one', seen: [A_EXPIRED, A_PAGE2, A_PAGE1], expected: [A_EXPIRED, A_PAGE2, A_PAGE2] },
    { name: 'an expired newcomer does not replace a valid address', seen: [A_PAGE1, A_EXPIRED], expected: [A_PAGE1, A_PAGE1] },
    { name: 'two expired addresses: each is used as given', seen: [A_EXPIRED, A_EXPIRED_OLDER], expected: [A_EXPIRED, A_EXPIRED_OLDER] },
    { name: 'an unsigned address stays as it is', seen: ['http://127.0.0.1:8080/objects/c/x.png', 'http://127.0.0.1:8080/objects/c/x.png?v=2'], expected: ['http://127.0.0.1:8080/objects/c/x.png', 'http://127.0.0.1:8080/objects/c/x.png'] },
  ])('$name', ({ seen, expected }) => {
    const addresses = createMediaAddresses(10, () => NOW)
    expect(seen.map((url) => addresses.settle(url))).toEqual(expected)
  })

  it('forgets the file seen longest ago when full', () => {
    const addresses = createMediaAddresses(2, () => NOW)
    addresses.settle(signed('a', 30))
    addresses.settle(signed('b', 30))
    addresses.settle(signed('c', 30))
    // "a" was forgotten: its newer address is taken as is; "c" is still remembered.
    expect(addresses.settle(signed('a', 10))).toBe(signed('a', 10))
    expect(addresses.settle(signed('c', 10))).toBe(signed('c', 30))
  })
})
