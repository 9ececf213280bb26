// Raw microphone samples as a 16-bit mono WAV file, brought down to about 16 kHz (speech needs no
// more, and the file crosses the bridge to the converter).

export const SPEECH_RATE = 16_000

/** Averages blocks of samples so the rate comes down to about 16 kHz; answers the samples and rate. */
export function downsample(chunks: readonly Float32Array[], rate: number): { samples: Float32Array; rate: number } {
  const factor = Math.max(1, Math.floor(rate / SPEECH_RATE))
  const total = chunks.reduce((n, c) => n + c.length, 0)
  const out = new Float32Array(Math.floor(total / factor))
  let sum = 0
  let count = 0
  let at = 0
  for (const chunk of chunks) {
    for (const v of chunk) {
      sum += v
      if (++count === factor) {
        out[at++] = sum / factor
        sum = 0
        count = 0
      }
    }
  }
  return { samples: out, rate: Math.round(rate / factor) }
}

export function encodeWav(samples: Float32Array, rate: number): Blob {
  const buffer = new ArrayBuffer(44 + samples.length * 2)
  const view = new DataView(buffer)
  const text = (at: number, s: string) => [...s].forEach((ch, i) => view.setUint8(at + i, ch.charCodeAt(0)))
  text(0, 'RIFF')
  view.setUint32(4, 36 + samples.length * 2, true)
  text(8, 'WAVE')
  text(12, 'fmt ')
  view.setUint32(16, 16, true)
  view.setUint16(20, 1, true)
  view.setUint16(22, 1, true)
  view.setUint32(24, rate, true)
  view.setUint32(28, rate * 2, true)
  view.setUint16(32, 2, true)
  view.setUint16(34, 16, true)
  text(36, 'data')
  view.setUint32(40, samples.length * 2, true)
  for (let i = 0; i < samples.length; i++) {
    const v = Math.max(-1, Math.min(1, samples[i]))
    view.setInt16(44 + i * 2, v < 0 ? v * 0x8000 : v * 0x7fff, true)
  }
  return new Blob([buffer], { type: 'audio/wav' })
}
