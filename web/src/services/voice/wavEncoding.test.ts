import { describe, expect, it } from 'vitest'
import { downsample, encodeWav } from './wavEncoding'

describe('downsample', () => {
  it.each([
    ['48 kHz by three', 48_000, [Float32Array.of(0.3, 0.6, 0.9, 0, 0), Float32Array.of(0.3, 1)], [0.6, 0.1], 16_000],
    ['16 kHz kept', 16_000, [Float32Array.of(0.5, -0.5)], [0.5, -0.5], 16_000],
    ['44.1 kHz by two', 44_100, [Float32Array.of(1, 0, 1)], [0.5], 22_050],
    ['nothing', 48_000, [], [], 16_000],
  ])('%s', (_name, rate, chunks, samples, outRate) => {
    const got = downsample(chunks, rate)
    expect(Array.from(got.samples).map((v) => Math.round(v * 1000) / 1000)).toEqual(samples)
    expect(got.rate).toBe(outRate)
  })
})

describe('encodeWav', () => {
  it('writes a 16-bit mono header and clamped samples', async () => {
    const blob = encodeWav(Float32Array.of(0, 1, -1, 2), 16_000)
    const bytes = new DataView(await blob.arrayBuffer())
    const text = (at: number) => String.fromCharCode(...[0, 1, 2, 3].map((i) => bytes.getUint8(at + i)))
    expect([blob.type, blob.size, text(0), text(8), text(36)]).toEqual(['audio/wav', 52, 'RIFF', 'WAVE', 'data'])
    expect([bytes.getUint16(22, true), bytes.getUint32(24, true), bytes.getUint16(34, true), bytes.getUint32(40, true)]).toEqual([1, 16_000, 16, 8])
    expect([0, 1, 2, 3].map((i) => bytes.getInt16(44 + i * 2, true))).toEqual([0, 32767, -32768, 32767])
  })
})
