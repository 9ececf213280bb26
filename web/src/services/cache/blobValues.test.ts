import { describe, expect, it } from 'vitest'
import { decodeBlobValues } from './blobValues'

describe('decodeBlobValues', () => {
  it.each([
    ['a blob', { $blob: 'AAEC/w==' }, new Uint8Array([0, 1, 2, 255])],
    ['an empty blob', { $blob: '' }, new Uint8Array([])],
    ['text', 'AAEC', 'AAEC'],
    ['null', null, null],
    ['a number', 7, 7],
    ['an object with more keys', { $blob: 'AA==', other: 1 }, { $blob: 'AA==', other: 1 }],
    ['an object whose blob is not text', { $blob: 1 }, { $blob: 1 }],
  ])('%s', (_what, value, expected) => {
    expect(decodeBlobValues([{ v: value, id: 'x' }])).toEqual([{ v: expected, id: 'x' }])
  })
})
