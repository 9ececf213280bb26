import { describe, expect, it } from 'vitest'
import { decodeTileFrame } from './tileFrame'

const bytes = (...parts: Array<number[] | Uint8Array | string>) => {
  const out: number[] = []
  for (const part of parts) out.push(...(typeof part === 'string' ? new TextEncoder().encode(part) : part))
  return new Uint8Array(out)
}
const jpeg = [0xff, 0xd8, 0xff, 0xd9]

describe('decodeTileFrame', () => {
  const longKey = 'k'.repeat(255)
  it.each([
    ['the local camera: an empty key', bytes([0], jpeg), { key: '', size: 4 }],
    ['a remote camera', bytes([5], 'alice', jpeg), { key: 'alice', size: 4 }],
    ['a screen share', bytes([12], 'alice#screen', jpeg), { key: 'alice#screen', size: 4 }],
    ['the longest key', bytes([255], longKey, jpeg), { key: longKey, size: 4 }],
    ['a multi-byte key', bytes([9], 'ñ:桌面', jpeg), { key: 'ñ:桌面', size: 4 }],
    ['nothing at all', bytes(), null],
    ['a key longer than the message', bytes([10], 'abc'), null],
    ['a key and no image', bytes([5], 'alice'), null],
    ['a key cut inside a character', bytes([2], [0xe6, 0xa1], jpeg), null],
    ['a key that is not UTF-8', bytes([2], [0xff, 0xfe], jpeg), null],
  ])('%s', (_name, message, expected) => {
    const frame = decodeTileFrame(message)
    if (expected === null) return expect(frame).toBeNull()
    expect(frame?.key).toBe(expected.key)
    expect(Array.from(frame?.jpeg ?? [])).toEqual(jpeg.slice(0, expected.size))
  })
})
