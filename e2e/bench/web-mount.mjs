#!/usr/bin/env node
// Prints the time from navigation start to the mounted root component in the real window (median
// of several fresh starts), then the web build's size.
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/web-mount.mjs [RUNS=7 env]
// Starts its own X server and session bus when none is given.
import { execFileSync } from 'node:child_process'
import { rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath } from 'node:url'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const { startProgram } = await import('../lib/program.mjs')
const runs = Number(process.env.RUNS ?? 7)

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

const samples = []
for (let i = 0; i < runs; i++) {
  const p = await startProgram()
  try {
    const s = p.session
    const mark = () => s.execute(`
      const m = performance.getEntriesByName('halvoren:root-mounted')[0];
      const nav = performance.getEntriesByType('navigation')[0];
      return m ? { mounted: m.startTime, domContentLoaded: nav?.domContentLoadedEventEnd ?? null } : null`)
    samples.push(await s.waitFor(mark, { what: 'the root mount', timeout: 30000 }))
  } finally {
    await p.stop()
    // Best effort: the web process may still be writing its shader cache after the driver has gone.
    try {
      rmSync(p.home.home, { recursive: true, force: true, maxRetries: 3, retryDelay: 100 })
    } catch {}
  }
}

const fmt = (ms) => `${ms.toFixed(1)} ms`
console.log(`web mount in the real window (${runs} fresh starts, median):`)
console.log(`  navigation start -> DOMContentLoaded: ${fmt(median(samples.map((x) => x.domContentLoaded)))}`)
console.log(`  navigation start -> root mounted:     ${fmt(median(samples.map((x) => x.mounted)))}` +
  `  (min ${fmt(Math.min(...samples.map((x) => x.mounted)))}, max ${fmt(Math.max(...samples.map((x) => x.mounted)))})`)
console.log('')

// The size of a production build of the web client (the test build carries test-only hooks).
const dist = process.env.WEB_DIST ?? join(tmpdir(), 'halvoren-bench-web-dist')
execFileSync(process.execPath, [fileURLToPath(new URL('../../web/scripts/bench-size.mjs', import.meta.url)), '--build', dist], { stdio: 'inherit' })

// The test build's hooks must never reach a release.
const { readdirSync, readFileSync } = await import('node:fs')
const leaks = readdirSync(join(dist, 'assets')).filter((name) => /\.(js|html)$/.test(name) &&
  /halvoren-test:|TestOverlayHarness|halvorenTest/.test(readFileSync(join(dist, 'assets', name), 'utf8')))
console.log(`test-build hooks in the production build: ${leaks.length ? leaks.join(', ') : 'none'}`)
