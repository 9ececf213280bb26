#!/usr/bin/env node
// How the web view's capture hears the test microphone (a steady tone): time from getUserMedia's
// answer to the first sound, and the share of silent 4096-sample blocks after it, taken through
// the same audio graph as the voice recorder. The floor is a plain sound-server client (parec)
// reading the same microphone in the same run, from its start to its first sound.
// Usage: node e2e/bench/microphone-capture.mjs   (HALVOREN_BINARY, SECONDS, RUNS)
import { spawn } from 'node:child_process'
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

process.env.HALVOREN_BINARY ??= resolve(join(import.meta.dirname, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { startSoundServer } = await import('../lib/soundServer.mjs')

const SECONDS = Number(process.env.SECONDS ?? 4)
const RUNS = Number(process.env.RUNS ?? 3)
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]

const CAPTURE = `const done = arguments[arguments.length - 1]
  const seconds = arguments[0]
  ;(async () => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true })
    const t0 = performance.now()
    const context = new AudioContext()
    const source = context.createMediaStreamSource(stream)
    const processor = context.createScriptProcessor(4096, 1, 1)
    const blocks = []
    processor.onaudioprocess = (event) => {
      const data = event.inputBuffer.getChannelData(0)
      let sum = 0
      for (const v of data) sum += v * v
      blocks.push({ at: performance.now() - t0, rms: Math.sqrt(sum / data.length) })
    }
    const mute = context.createGain()
    mute.gain.value = 0
    source.connect(processor)
    processor.connect(mute)
    mute.connect(context.destination)
    if (context.state === 'suspended') await context.resume()
    await new Promise((r) => setTimeout(r, seconds * 1000))
    for (const track of stream.getTracks()) track.stop()
    await context.close()
    return { label: stream.getAudioTracks()[0]?.label ?? '', blocks }
  })().then(done, (e) => done({ error: String(e) }))`

/** Milliseconds from a plain client's start to the first sample above a whisper. */
function floorFirstSound(env) {
  return new Promise((resolveFloor, reject) => {
    const started = performance.now()
    const reader = spawn('parec', ['--raw', '--format=s16le', '--channels=1', '--rate=48000', '-d', 'test_microphone'], {
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    })
    const timer = setTimeout(() => {
      reader.kill()
      reject(new Error('parec heard nothing'))
    }, 10_000)
    reader.stdout.on('data', (chunk) => {
      for (let i = 0; i + 1 < chunk.length; i += 2) {
        if (Math.abs(chunk.readInt16LE(i)) > 1000) {
          clearTimeout(timer)
          reader.kill()
          resolveFloor(performance.now() - started)
          return
        }
      }
    })
  })
}

const sound = await startSoundServer()
const program = await startProgram({ env: sound.env })
try {
  await program.session.setTimeouts({ script: (SECONDS + 30) * 1000 })
  const firsts = []
  const silentShares = []
  const floors = []
  for (let i = 0; i < RUNS; i++) {
    const result = await program.session.executeAsync(CAPTURE, SECONDS)
    if (result.error) throw new Error(result.error)
    const loud = result.blocks.findIndex((b) => b.rms > 0.05)
    if (loud < 0) throw new Error(`no sound in ${result.blocks.length} blocks from "${result.label}"`)
    const after = result.blocks.slice(loud)
    const silent = after.filter((b) => b.rms <= 0.05).length / after.length
    const floor = await floorFirstSound(sound.env)
    firsts.push(result.blocks[loud].at)
    silentShares.push(silent)
    floors.push(floor)
    console.log(`run ${i + 1}: "${result.label}" first sound after ${result.blocks[loud].at.toFixed(0)} ms, ${(silent * 100).toFixed(0)} % of ${after.length} later blocks silent; floor (parec) first sound after ${floor.toFixed(0)} ms`)
  }
  const first = median(firsts)
  const floor = median(floors)
  console.log(`microphone capture: first sound median ${first.toFixed(0)} ms (floor ${floor.toFixed(0)} ms, ratio ${(first / Math.max(1, floor)).toFixed(1)}); silent blocks after it median ${(median(silentShares) * 100).toFixed(0)} %`)
} finally {
  await program.stop()
  program.home.remove()
  await sound.stop()
}
