// Writes the call sounds and the notification-sound catalogue under public/sounds: our own synthesis, 16 kHz mono 16-bit PCM.
// Run again only to change them: node scripts/make-sounds.mjs
import { writeFileSync } from 'node:fs'

const RATE = 16000

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2)
  samples.forEach((s, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), i * 2))
  const head = Buffer.alloc(44)
  head.write('RIFF', 0)
  head.writeUInt32LE(36 + data.length, 4)
  head.write('WAVEfmt ', 8)
  head.writeUInt32LE(16, 16)
  head.writeUInt16LE(1, 20)
  head.writeUInt16LE(1, 22)
  head.writeUInt32LE(RATE, 24)
  head.writeUInt32LE(RATE * 2, 28)
  head.writeUInt16LE(2, 32)
  head.writeUInt16LE(16, 34)
  head.write('data', 36)
  head.writeUInt32LE(data.length, 40)
  return Buffer.concat([head, data])
}

// A soft attack and release so loops and tone edges do not click.
function envelope(t, length, fade = 0.01) {
  return Math.min(1, t / fade, (length - t) / fade)
}

function tone(seconds, partials, gain) {
  const out = new Float32Array(Math.round(seconds * RATE))
  for (let i = 0; i < out.length; i++) {
    const t = i / RATE
    let v = 0
    for (const [freq, amp, decay = 0] of partials) v += amp * Math.sin(2 * Math.PI * freq * t) * Math.exp(-decay * t)
    out[i] = gain * v * envelope(t, seconds)
  }
  return out
}

function silence(seconds) {
  return new Float32Array(Math.round(seconds * RATE))
}

function join(...parts) {
  return Float32Array.from(parts.flatMap((part) => Array.from(part)))
}

// Incoming: a marimba-like rising pair of notes, twice, then a rest; about 3 s per loop.
const note = (freq) => tone(0.28, [[freq, 1, 6], [freq * 2, 0.35, 9], [freq * 4, 0.12, 14]], 0.55)
const phrase = join(note(659.25), silence(0.04), note(880), silence(0.04), note(987.77), silence(0.2))
writeFileSync('public/sounds/ringtone.wav', wav(join(phrase, phrase, silence(0.9))))

// Outgoing: the steady two-tone ring heard while the callee's device rings; 2 s on, 4 s off.
writeFileSync('public/sounds/ringback.wav', wav(join(tone(2, [[440, 0.5], [480, 0.5]], 0.35), silence(4))))

// The catalogue: short cues, each its own pitch pattern and timbre ([frequency, amplitude, decay]).
const bell = (f) => [[f, 1, 7], [f * 2.01, 0.4, 11], [f * 3.02, 0.15, 16]]
const pure = (f) => [[f, 1, 5]]
const soft = (f) => [[f, 1, 3], [f * 2, 0.15, 6]]
const square = (f) => [[f, 1, 8], [f * 3, 0.33, 8], [f * 5, 0.2, 8]]
const cue = (notes, voice, gain = 0.5, length = 0.22, gap = 0.03) =>
  join(...notes.flatMap((f) => [tone(length, voice(f), gain), silence(gap)]))
const CATALOGUE = {
  chime: cue([1046.5, 1318.5], bell),
  marimba: cue([523.25, 659.25], (f) => [[f, 1, 12], [f * 4, 0.2, 20]]),
  ping: cue([1760], pure, 0.45, 0.3),
  pluck: cue([392], (f) => [[f, 1, 14], [f * 2, 0.5, 20], [f * 3, 0.25, 26]], 0.6, 0.3),
  harp: cue([523.25, 659.25, 783.99, 1046.5], bell, 0.4, 0.16, 0.01),
  chord: tone(0.5, [...soft(523.25), ...soft(659.25), ...soft(783.99)], 0.22),
  vibe: cue([698.46, 880], (f) => [[f, 1, 4], [f * 1.005, 0.8, 4]], 0.35, 0.3),
  soft: cue([587.33], soft, 0.35, 0.4),
  calm: cue([440, 392], soft, 0.3, 0.35),
  bloop: cue([300, 600], pure, 0.5, 0.12, 0.01),
  sparkle: cue([1568, 2093, 2637], bell, 0.3, 0.1, 0.01),
  tap: cue([1200], (f) => [[f, 1, 40]], 0.6, 0.08),
  beep: cue([1000, 1000], pure, 0.35, 0.1, 0.08),
  synth: cue([440, 554.37, 659.25], square, 0.25, 0.12, 0.01),
  alert: cue([880, 660, 880], square, 0.3, 0.14, 0.04),
}
for (const [name, samples] of Object.entries(CATALOGUE)) writeFileSync(`public/sounds/${name}.wav`, wav(samples))
