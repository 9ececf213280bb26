#!/usr/bin/env node
// Prints the size of the web build: the main bundle (the page's entry script and its eager
// imports), every lazy chunk, and the total, raw and compressed (gzip -9, brotli q11).
// Usage: node scripts/bench-size.mjs [--build] [dist directory]
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync, statSync, existsSync } from 'node:fs'
import { join, relative, resolve } from 'node:path'
import { brotliCompressSync, constants, gzipSync } from 'node:zlib'

const args = process.argv.slice(2)
const webRoot = resolve(import.meta.dirname, '..')
const dist = resolve(args.find((a) => !a.startsWith('--')) ?? join(webRoot, 'dist'))
const MAIN_BUDGET_COMPRESSED = 250 * 1024

if (args.includes('--build') || !existsSync(join(dist, 'index.html'))) {
  execFileSync('npx', ['vite', 'build', '--outDir', dist, '--emptyOutDir'], { cwd: webRoot, stdio: 'inherit' })
}

function sizes(bytes) {
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  }
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name)
    return statSync(path).isDirectory() ? walk(path) : [path]
  })
}

const files = new Map(walk(dist).map((path) => [relative(dist, path), sizes(readFileSync(path))]))

// The entry script and everything it imports statically load before the first paint.
const html = readFileSync(join(dist, 'index.html'), 'utf8')
const entry = [...html.matchAll(/<script[^>]+type="module"[^>]+src="\/?([^"]+)"/g)].map((m) => m[1])
const preloads = [...html.matchAll(/<link[^>]+rel="modulepreload"[^>]+href="\/?([^"]+)"/g)].map((m) => m[1])
const styles = [...html.matchAll(/<link[^>]+rel="stylesheet"[^>]+href="\/?([^"]+)"/g)].map((m) => m[1])
const eager = new Set([...entry, ...preloads])

const sum = (names) =>
  names.reduce((acc, name) => {
    const s = files.get(name) ?? { raw: 0, gzip: 0, brotli: 0 }
    return { raw: acc.raw + s.raw, gzip: acc.gzip + s.gzip, brotli: acc.brotli + s.brotli }
  }, { raw: 0, gzip: 0, brotli: 0 })

const kb = (n) => `${(n / 1024).toFixed(1)} KB`
const row = (label, s) =>
  console.log(`${label.padEnd(58)} ${kb(s.raw).padStart(10)} ${kb(s.gzip).padStart(10)} ${kb(s.brotli).padStart(10)}`)

console.log(`web build: ${dist}`)
console.log(`${''.padEnd(58)} ${'raw'.padStart(10)} ${'gzip'.padStart(10)} ${'brotli'.padStart(10)}`)
for (const name of eager) row(`main script  ${name}`, files.get(name))
for (const name of styles) row(`style sheet  ${name}`, files.get(name))
const lazy = [...files.keys()].filter((n) => n.endsWith('.js') && !eager.has(n)).sort()
for (const name of lazy) row(`lazy chunk   ${name}`, files.get(name))
console.log('-'.repeat(90))
const main = sum([...eager])
row('main bundle (entry + eager imports)', main)
row('main bundle + style sheet', sum([...eager, ...styles]))
row('lazy chunks', sum(lazy))
row(`total (${files.size} files)`, sum([...files.keys()]))
const verdict = main.gzip <= MAIN_BUDGET_COMPRESSED ? 'within' : 'OVER'
console.log(`main bundle gzip ${kb(main.gzip)} / brotli ${kb(main.brotli)}: ${verdict} the ${kb(MAIN_BUDGET_COMPRESSED)} budget`)
