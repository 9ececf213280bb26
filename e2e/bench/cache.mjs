#!/usr/bin/env node
// Prints figures of the local message cache in the real window, through the native SQL bridge:
// inserting 100,000 messages, reading a page of 50 from the newest and from the middle of a
// channel, and the cache's one search across every cached message of a team (the messages that
// refer to a user, by a LIKE over reactions and mentions; the cache has no full-text index), alone
// and as part of the sender rename that uses it.
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/cache.mjs [MESSAGES=100000 env]
// (a test build: the cache is reached through its hooks; e2e/run-bench.sh runs it after start-up)
// Starts its own X server and session bus when none is given.
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const { startProgram } = await import('../lib/program.mjs')
const { cacheCall, cacheHooksReady } = await import('../lib/cacheHooks.mjs')

const total = Number(process.env.MESSAGES ?? 100_000)
// The cache keeps the newest 500 messages of a channel, so 100,000 messages fill 200 channels.
const PER_CHANNEL = 500
const channels = Math.ceil(total / PER_CHANNEL)
const TEAM = 'team-bench'
const USER = 'user-bench'
// Named in the reactions of 1 message in 60, and the sender of 1 in 60.
const SEARCHED = 'user-0043'

// Runs in the page: builds the messages there (sending 100,000 over WebDriver would measure
// WebDriver), then times the cache calls with the page's clock.
const PAGE_BENCH = `
const done = arguments[arguments.length - 1]
const [total, perChannel, channels, team, searched] = arguments
const cache = window.halvorenTestCache
const now = () => performance.now()
const users = Array.from({ length: 60 }, (_, i) => 'user-' + String(i).padStart(4, '0'))
const words = 'the release notes are ready please review before standup tomorrow morning thanks 👍 ស្វាគមន៍ 你好'.split(' ')

function message(channel, seq, n) {
  const sender = users[n % users.length]
  const m = {
    id: channel + '-m' + seq,
    channel_id: channel,
    seq,
    sender_id: sender,
    sender_name: 'Member ' + sender.slice(5),
    sender_is_active: true,
    content: Array.from({ length: 8 + (n % 12) }, (_, k) => words[(n + k * 7) % words.length]).join(' '),
    created_at: new Date(Date.UTC(2026, 0, 1) + n * 60000).toISOString(),
    read_by: [users[(n + 1) % users.length]],
  }
  if (n % 10 === 0) m.reactions = [{ emoji: '👍', count: 1, reacted: false, users: [{ id: users[(n + 3) % users.length], name: 'Member', avatar_url: null }] }]
  if (n % 25 === 0) {
    const who = users[(n + 5) % users.length]
    m.content = '@Member ' + m.content
    m.mentions = [{ kind: 'user', user_id: who, start_offset: 0, length: 7, display_name: 'Member', is_active: true }]
  }
  if (n % 40 === 0) {
    m.file_url = 'https://files.example/' + channel + '/' + seq + '.png'
    m.file_name = 'shot-' + seq + '.png'
    m.file_size = 120000 + n
    m.file_mime_type = 'image/png'
    m.file_width = 1280
    m.file_height = 720
  }
  return m
}

// The page's clock may be coarse (1 ms in WebKit), so the mean over many calls is the sharper figure.
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] }
const p95 = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(s.length * 0.95))] }

;(async () => {
  const out = {}
  const batches = []
  let n = 0
  for (let c = 0; c < channels && n < total; c++) {
    const channel = 'chan-' + String(c).padStart(4, '0')
    const batch = []
    for (let seq = 1; seq <= perChannel && n < total; seq++) batch.push(message(channel, seq, n++))
    batches.push([channel, batch])
  }

  // Insert: one write per channel, each one transaction, one after the other as the store awaits them.
  let t = now()
  for (const [channel, batch] of batches) await cache.write(channel, batch)
  out.insertMs = now() - t
  out.inserted = n
  // A later stage failing (a deadline on a loaded machine) still leaves the insert's figure.
  try { await readStages(out, batches) } catch (e) { out.failed = String(e) }
  return out
})().then(done, (e) => done({ error: String(e) }))

async function readStages(out, batches) {
  let t
  const first = await cache.newestPage(batches[0][0])
  if (first.messages.length !== 50) throw new Error('newest page has ' + first.messages.length + ' messages')
  const middle = await cache.olderPage(batches[0][0], Math.floor(perChannel / 2) + 1)
  if (middle.length !== 50) throw new Error('middle page has ' + middle.length + ' messages')

  // Page reads over many channels, one at a time.
  const newest = [], older = []
  for (let i = 0; i < 200; i++) {
    const channel = batches[(i * 7) % batches.length][0]
    t = now(); await cache.newestPage(channel); newest.push(now() - t)
    t = now(); await cache.olderPage(channel, Math.floor(perChannel / 2) + 1); older.push(now() - t)
  }
  out.newest = { mean: mean(newest), median: median(newest), p95: p95(newest) }
  out.middle = { mean: mean(older), median: median(older), p95: p95(older) }

  // A user named in many messages, then one named in none: the bare scan.
  for (const [key, user] of [['search', searched], ['scan', 'user-nobody']]) {
    const times = []
    for (let i = 0; i < 20; i++) {
      t = now(); out[key + 'Found'] = await cache.search(team, user); times.push(now() - t)
      if (out[key + 'Found'] === null) throw new Error('the search answered its default')
    }
    out[key] = { mean: mean(times), median: median(times), p95: p95(times) }
  }
  const rename = []
  for (let i = 0; i < 9; i++) {
    t = now(); await cache.renameSender(team, searched, 'Renamed ' + i); rename.push(now() - t)
  }
  out.rename = { mean: mean(rename), median: median(rename), p95: p95(rename) }

  // The bridge alone: one trivial statement there and back.
  const bridge = window.__HALVOREN_INTERNALS__
  const trips = []
  for (let i = 0; i < 200; i++) {
    t = now(); await bridge.invoke('plugin:sql|select', { db: 'sqlite:halvoren_cache.db', query: 'SELECT 1', values: [] }); trips.push(now() - t)
  }
  out.roundTrip = { mean: mean(trips), median: median(trips), p95: p95(trips) }
}
`

const p = await startProgram()
let figures
try {
  const s = p.session
  await s.setTimeouts({ script: 900_000 })
  await cacheHooksReady(s)
  const opened = await cacheCall(s, 'open', USER, TEAM)
  if (!opened.enabled) throw new Error('the cache did not open')
  figures = await s.executeAsync(PAGE_BENCH, total, PER_CHANNEL, channels, TEAM, SEARCHED)
  if (figures.error) throw new Error(figures.error)
  await cacheCall(s, 'close')
} finally {
  await p.stop()
  p.home.remove()
}

const ms = (x) => `${x.toFixed(2)} ms`
const verdict = (ok) => (ok ? 'meets the aim' : 'MISSES the aim')
const spread = (f) => `mean ${ms(f.mean)}, median ${ms(f.median)}, p95 ${ms(f.p95)}`
const rate = figures.inserted / (figures.insertMs / 1000)
console.log(`local cache in the real window, through the SQL bridge (${figures.inserted} messages in ${channels} channels, one write of ${PER_CHANNEL} each):`)
console.log(`  insert:              ${ms(figures.insertMs)} = ${Math.round(rate)} messages/s  (aim >= 20000/s: ${verdict(rate >= 20000)})`)
if (figures.failed) {
  console.log(`  the reads after the insert failed: ${figures.failed}`)
  process.exit(1)
}
console.log(`  page of 50, newest:  ${spread(figures.newest)}  (aim < 5 ms: ${verdict(figures.newest.mean < 5)})`)
console.log(`  page of 50, middle:  ${spread(figures.middle)}  (aim < 5 ms: ${verdict(figures.middle.mean < 5)})`)
console.log(`  search (LIKE over reactions and mentions of the team's messages), ${figures.searchFound} found: ${spread(figures.search)}  (aim < 50 ms: ${verdict(figures.search.mean < 50)})`)
console.log(`  the same search, ${figures.scanFound} found: ${spread(figures.scan)}  (aim < 50 ms: ${verdict(figures.scan.mean < 50)})`)
console.log(`  rename of that user (the search, then its updates): ${spread(figures.rename)}`)
console.log(`  bridge round trip (SELECT 1): ${spread(figures.roundTrip)}`)
