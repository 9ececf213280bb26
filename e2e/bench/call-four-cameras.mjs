#!/usr/bin/env node
// Four remote 720p cameras in the call screen of the real window, against the local chat service
// and the test media server:
//  - tiles painted a second per camera against the tiles the native leg handed to the page;
//  - CPU of the program's whole process tree against the native leg alone (the leg benchmark
//    call_leg_four_camera_bench, same cameras, run after it on the same machine);
//  - time from a tile leaving the native side to its drawing on the canvas (p50, p95), matched
//    through the test build's tile trace;
//  - a page that reads nothing for 10 s while members come and go: the tree's memory over that
//    time, and whether every participants event still reached the page, in order.
// Usage: node e2e/bench/call-four-cameras.mjs   (HALVOREN_BINARY, SECONDS, FPS)
import { spawnSync } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

process.env.HALVOREN_BINARY ??= resolve(join(import.meta.dirname, '../../build/test/src/shell/halvoren'))
const { ownPrograms, binary } = await import('../lib/program.mjs')
const { processTree, treeMegabytes } = await import('../lib/processTree.mjs')
const { serviceRequest } = await import('../lib/chatService.mjs')
const { startCallWorld } = await import('../lib/callWorld.mjs')
const { click, signIn } = await import('../lib/signInScreen.mjs')

const SECONDS = Number(process.env.SECONDS ?? 20)
const FPS = Number(process.env.FPS ?? 30)
const CAMERAS = ['u2:cam', 'u3:cam', 'u4:cam', 'u5:cam']
const STALL_MS = 10_000
const legBench = resolve(dirname(binary), '../../bench/call_leg/call_leg_four_camera_bench')
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((p / 100) * xs.length))]

// CPU seconds of the program and every process below it (the web and network processes).
const TICKS = Number(spawnSync('getconf', ['CLK_TCK']).stdout.toString().trim() || 100)
function treeCpuSeconds() {
  let ticks = 0
  for (const pid of ownPrograms().flatMap(processTree)) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      ticks += Number(fields[11]) + Number(fields[12])
    } catch {}
  }
  return ticks / TICKS
}

// CPU ticks per thread of the tree, by process and thread name, to see which thread is saturated.
const commOf = (stat) => stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))
function threadTicks() {
  const ticks = new Map()
  for (const pid of ownPrograms().flatMap(processTree)) {
    try {
      const process = commOf(readFileSync(`/proc/${pid}/stat`, 'latin1'))
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, 'latin1')
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
        const name = `${process}/${commOf(stat)}`
        ticks.set(name, (ticks.get(name) ?? 0) + Number(fields[11]) + Number(fields[12]))
      }
    } catch {}
  }
  return ticks
}

// Counts on the page, installed before the call starts. The bridge's own object is frozen, so the
// hooks sit where its deliveries pass: each tile's picture becomes a Blob in the leg's handler (the
// key and length stand just before it in the delivered batch), becomes a bitmap and is drawn; each
// event's payload goes through JSON.parse, where the participants lists are recognised by shape.
const HOOKS = `
  const w = window
  const bench = (w.__callBench = { arrivals: {}, paints: [], events: [], batches: 0, decodeMs: [], drawMs: [] })
  const batches = new WeakSet()
  const byBlob = new WeakMap()
  const byBitmap = new WeakMap()
  const wall = () => performance.timeOrigin + performance.now()
  const utf8 = new TextDecoder()
  const fingerprint = (bytes) => {
    let h = 2166136261
    for (let i = Math.max(0, bytes.length - 64); i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 16777619) >>> 0
    return h >>> 0
  }
  // The whole message around a tile's picture: [4-byte length][key length n][key][picture].
  const messageOf = (picture) => {
    const all = new Uint8Array(picture.buffer)
    const view = new DataView(picture.buffer)
    for (let n = 0; n < 256; n++) {
      const start = picture.byteOffset - 1 - n
      if (start < 4) break
      if (all[start] === n && view.getUint32(start - 4, true) === 1 + n + picture.length) return all.subarray(start, picture.byteOffset + picture.length)
    }
    return null
  }
  const Plain = w.Blob
  w.Blob = class extends Plain {
    constructor(parts, options) {
      super(parts, options)
      const part = parts && parts[0]
      const message = part instanceof Uint8Array && options && options.type === 'image/jpeg' ? messageOf(part) : null
      if (!message) return
      const key = utf8.decode(message.subarray(1, 1 + message[0]))
      // Tiles delivered together share one buffer: a new buffer is a new batch.
      if (!batches.has(part.buffer)) batches.add(part.buffer), bench.batches++
      bench.arrivals[key] = (bench.arrivals[key] ?? 0) + 1
      byBlob.set(this, { key, size: message.length, print: fingerprint(message), arrived: wall() })
    }
  }
  const decode = w.createImageBitmap.bind(w)
  w.createImageBitmap = async (source, ...rest) => {
    const started = performance.now()
    const bitmap = await decode(source, ...rest)
    const info = byBlob.get(source)
    if (info) bench.decodeMs.push(performance.now() - started)
    if (info) byBitmap.set(bitmap, info)
    return bitmap
  }
  const draw = CanvasRenderingContext2D.prototype.drawImage
  CanvasRenderingContext2D.prototype.drawImage = function (image, ...rest) {
    const info = byBitmap.get(image)
    if (info && !info.painted) {
      info.painted = wall()
      bench.paints.push(info)
    }
    const started = performance.now()
    const drawn = draw.call(this, image, ...rest)
    if (info) bench.drawMs.push(performance.now() - started)
    return drawn
  }
  const parse = JSON.parse
  JSON.parse = function (text, reviver) {
    const value = parse(text, reviver)
    if (Array.isArray(value) && value.length && value.every((p) => p && typeof p === 'object' && 'identity' in p && 'isLocal' in p))
      bench.events.push({ at: wall(), count: value.length })
    return value
  }
`

function readTrace(path) {
  return readFileSync(path, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [key, us, size, print] = line.split(' ')
      return { key, at: Number(us) / 1000, size: Number(size), print: Number(print) }
    })
}

function legAlone() {
  const run = spawnSync(legBench, [String(SECONDS), String(FPS)], { encoding: 'utf8', timeout: (SECONDS + 120) * 1000 })
  if (run.status !== 0) throw new Error(`the leg benchmark failed: ${run.stderr}`)
  const perCamera = [...run.stdout.matchAll(/^\s+(\S+)\s+([\d.]+) tiles\/s/gm)].filter((m) => m[1] !== 'all').map((m) => Number(m[2]))
  const cores = Number(/CPU of the leg's process: ([\d.]+) cores/.exec(run.stdout)?.[1] ?? NaN)
  return { perCamera, cores, text: run.stdout.trim() }
}

const traceDir = mkdtempSync(join(tmpdir(), 'halvoren-tiles-'))
const tracePath = join(traceDir, 'tiles.trace')
const world = await startCallWorld({ programEnv: { HALVOREN_TILE_TRACE: tracePath } })
const { media, service, session } = world
const run = (script, ...args) => session.execute(script, ...args)
let figures
try {
  const { token } = await signIn(session, service)
  const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
  const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="chat-header-call"]:not([disabled])\')'), { what: 'the call button', timeout: 30_000 })
  await run(HOOKS)
  await click(session, 'chat-header-call')
  await session.waitFor(() => run('return document.querySelector(\'[data-testid="call-overlay"]\')?.dataset.phase === "active"'), { what: 'the call', timeout: 30_000 })
  for (const [i, identity] of CAMERAS.entries()) {
    await media.join(identity, `Camera${i + 1}`)
    await media.camera(identity, { fps: FPS, width: 1280, height: 720 })
  }
  const painting = () => run('return Object.keys(window.__callBench.arrivals).length')
  await session.waitFor(async () => (await painting()) >= CAMERAS.length, { what: 'four cameras arriving', timeout: 60_000 })
  // Let the bandwidth estimate settle, as the leg benchmark does.
  await sleep(5000)

  // The measured window.
  const windowStart = Date.now()
  const paintsBefore = await run('return window.__callBench.paints.length')
  const arrivalsBefore = await run('return { ...window.__callBench.arrivals }')
  const cpuBefore = treeCpuSeconds()
  const threadsBefore = threadTicks()
  const batchesBefore = await run('return window.__callBench.batches')
  await sleep(SECONDS * 1000)
  const cpu = treeCpuSeconds() - cpuBefore
  const threads = [...threadTicks()].map(([name, t]) => [name, (t - (threadsBefore.get(name) ?? 0)) / TICKS]).sort((a, b) => b[1] - a[1]).slice(0, 6)
  const pageWork = await run('const b = window.__callBench; return { batches: b.batches - arguments[0], decodeMs: b.decodeMs.slice(-400), drawMs: b.drawMs.slice(-400) }', batchesBefore)
  const windowEnd = Date.now()
  const wall = (windowEnd - windowStart) / 1000
  const arrivalsAfter = await run('return { ...window.__callBench.arrivals }')
  const paints = (await run('return window.__callBench.paints.slice(arguments[0]).map(({ key, size, print, arrived, painted }) => ({ key, size, print, arrived, painted }))', paintsBefore))
  const sent = readTrace(tracePath).filter((t) => t.at >= windowStart && t.at < windowEnd)
  const sentAt = new Map(sent.map((t) => [`${t.key} ${t.size} ${t.print}`, t.at]))
  const latencies = []
  for (const p of paints) {
    const left = sentAt.get(`${p.key} ${p.size} ${p.print}`)
    if (left !== undefined) latencies.push(p.painted - left)
  }
  const perCamera = CAMERAS.map((key) => ({
    key,
    sent: sent.filter((t) => t.key === key).length / wall,
    arrived: ((arrivalsAfter[key] ?? 0) - (arrivalsBefore[key] ?? 0)) / wall,
    painted: paints.filter((p) => p.key === key).length / wall,
  }))

  // A page that reads nothing for 10 s while six members join and leave.
  const baseline = treeMegabytes()
  const eventsBefore = await run('return window.__callBench.events.length')
  const participantsBefore = await run('return document.querySelectorAll(\'[data-testid="call-tile"]\').length')
  const stalled = run('const end = performance.now() + arguments[0]; while (performance.now() < end) {} return true', STALL_MS)
  let peak = baseline
  const sampler = setInterval(() => (peak = Math.max(peak, treeMegabytes())), 250)
  const extra = ['u6:cam', 'u7:cam', 'u8:cam', 'u9:cam', 'u10:cam', 'u11:cam']
  for (const identity of extra) {
    await media.join(identity, identity)
    await sleep(400)
  }
  for (const identity of extra) {
    await media.leave(identity)
    await sleep(400)
  }
  await stalled
  await sleep(3000)
  clearInterval(sampler)
  const after = treeMegabytes()
  const counts = (await run('return window.__callBench.events.slice(arguments[0]).map((e) => e.count)', eventsBefore))
  const expected = [...extra.map((_, i) => participantsBefore + i + 1), ...extra.map((_, i) => participantsBefore + extra.length - i - 1)]
  // Every count the room went through must be seen, in order (a lost event skips one).
  let matched = 0
  for (const count of counts) if (count === expected[matched]) matched++

  const leg = legAlone()
  const tileMB = sent.reduce((a, t) => a + t.size, 0) / Math.max(1, sent.length) / 1048576
  figures = { wall, threads, pageWork, tileMB, perCamera, cpu: cpu / wall, latencies, baseline, peak, after, counts, expected, matched, leg, sentTotal: sent.length, matchedPaints: latencies.length, paintsTotal: paints.length }
} finally {
  await world.stop()
  rmSync(traceDir, { recursive: true, force: true })
}

const f = figures
console.log(`Four remote cameras at 1280x720, ${FPS} fps, in the call screen; ${SECONDS} s measured`)
for (const c of f.perCamera) {
  console.log(`  ${c.key.padEnd(10)} native leg handed the page ${c.sent.toFixed(1)} tiles/s, ${c.arrived.toFixed(1)} reached its handler, page painted ${c.painted.toFixed(1)} tiles/s (ratio ${(c.painted / Math.max(0.01, c.sent)).toFixed(2)}; aim >= 0.90)`)
}
const legRate = f.leg.perCamera.reduce((a, b) => a + b, 0) / Math.max(1, f.leg.perCamera.length)
const pageRate = f.perCamera.reduce((a, c) => a + c.painted, 0) / f.perCamera.length
console.log(`  leg alone (floor): ${legRate.toFixed(1)} tiles/s per camera; painted in the window against it: ratio ${(pageRate / Math.max(0.01, legRate)).toFixed(2)}`)
console.log(`CPU: program's whole process tree ${f.cpu.toFixed(2)} cores; native leg alone (floor) ${f.leg.cores.toFixed(2)} cores; ratio ${(f.cpu / f.leg.cores).toFixed(1)}`)
console.log(`Tile left the native side -> drawn on its canvas: p50 ${percentile(f.latencies, 50).toFixed(1)} ms, p95 ${percentile(f.latencies, 95).toFixed(1)} ms (${f.matchedPaints} of ${f.paintsTotal} drawn tiles matched in the trace; ${f.sentTotal} handed over)`)
console.log(`Page work: ${(f.pageWork.batches / (f.wall ?? SECONDS)).toFixed(1)} batches/s delivered; decode p50 ${percentile(f.pageWork.decodeMs, 50)?.toFixed(1)} ms, p95 ${percentile(f.pageWork.decodeMs, 95)?.toFixed(1)} ms (request to bitmap); drawImage p50 ${percentile(f.pageWork.drawMs, 50)?.toFixed(1)} ms`)
console.log(`Busiest threads (cores): ${f.threads.map(([name, s]) => `${name} ${(s / (f.wall ?? SECONDS)).toFixed(2)}`).join(', ')}`)
console.log(`Page reading nothing for ${STALL_MS / 1000} s: tree memory ${f.baseline.toFixed(0)} MB before, peak ${f.peak.toFixed(0)} MB (+${(f.peak - f.baseline).toFixed(0)} MB), ${f.after.toFixed(0)} MB after; keeping every tile of those ${STALL_MS / 1000} s would take about ${(f.perCamera.reduce((a, c) => a + c.sent, 0) * (STALL_MS / 1000) * f.tileMB).toFixed(0)} MB`)
console.log(`  participants events after the stall: ${f.counts.join(' ')}; expected in order: ${f.expected.join(' ')}; ${f.matched} of ${f.expected.length} seen ${f.matched === f.expected.length ? '(none lost)' : '(SOME LOST)'}`)
console.log('Leg benchmark output:')
console.log(f.leg.text.replace(/^/gm, '  '))
