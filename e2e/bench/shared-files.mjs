#!/usr/bin/env node
// Prints figures of the shared content section of the details panels in the real window, with the
// local message cache behind the native SQL bridge: a channel of 5,000 shared files, its first page
// painted from the cache against a plain list of the same rows painted in the same run, then every
// page to the end, each against the first.
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/shared-files.mjs [FILES=5000 RUNS=7 env]
// (a test build: the page side is its test hooks)
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const { startProgram } = await import('../lib/program.mjs')

const FILES = Number(process.env.FILES ?? 5000)
const RUNS = Number(process.env.RUNS ?? 7)
const PLAIN_ROWS = 50

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)]
const ms = (n) => `${n.toFixed(1)} ms`

const program = await startProgram()
try {
  const { session } = program
  await session.setTimeouts({ script: 600_000 })
  await session.waitFor(() => session.execute('return typeof window.halvorenTestSharedFiles === "object"'), { what: 'the benchmark hooks', timeout: 30_000 })
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     window.halvorenTestSharedFiles.run(arguments[0]).then((value) => done({ value }), (e) => done({ error: String(e) }))`,
    { total: FILES, runs: RUNS, plainRows: PLAIN_ROWS },
  )
  if (answer.error) throw new Error(answer.error)
  const f = answer.value
  const cached = median(f.cachedFirstPage)
  const plain = median(f.plainList)
  const first = f.pages[0]
  const slowest = Math.max(...f.pages)
  console.log(`shared files: ${FILES} files in one channel, ${RUNS} opens`)
  console.log(`  first page (30 rows) painted from the cache: median ${ms(cached)} (runs: ${f.cachedFirstPage.map((n) => n.toFixed(1)).join(', ')})`)
  console.log(`  floor, a plain list of ${f.plainRows} rows:      median ${ms(plain)} (runs: ${f.plainList.map((n) => n.toFixed(1)).join(', ')})`)
  console.log(`    of which: read from the cache median ${ms(median(f.cacheRead))}, rows rendered after the answer median ${ms(median(f.render))}`)
  console.log(`  ratio cached first page / plain list: ${(cached / plain).toFixed(2)} x`)
  console.log(`  paging to the end: ${f.pages.length} pages, ${f.rowsAtEnd} files listed, ${f.rowsDrawn} rows drawn; first ${ms(first)}, median ${ms(median(f.pages))}, slowest ${ms(slowest)}`)
  console.log(`  ratio slowest page / first page: ${(slowest / first).toFixed(2)} x`)
  const tenth = Math.ceil(f.pages.length / 10)
  const deciles = Array.from({ length: 10 }, (_, i) => median(f.pages.slice(i * tenth, (i + 1) * tenth))).filter((n) => n !== undefined)
  console.log(`  median page time by tenth of the way: ${deciles.map((n) => n.toFixed(0)).join(', ')} ms`)
} finally {
  await program.stop()
  program.home.remove()
}
