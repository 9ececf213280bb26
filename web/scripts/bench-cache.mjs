// Times the local cache over a real SQLite file behind the test stand-in of the SQL bridge; prints
// figures. The native bridge in the real window adds its own per-command cost on top of these.
// Run: node scripts/bench-cache.mjs
import { build } from 'esbuild'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'

const web = fileURLToPath(new URL('..', import.meta.url))
const out = mkdtempSync(join(tmpdir(), 'bench-cache-'))
await build({
  stdin: {
    contents: `export * from './src/services/cache/messageCache'
      export { configureCache } from './src/services/cache/cacheEnvironment'
      export { createDesktopDriver } from './src/services/cache/desktopDriver'
      export { SqliteTestBridge } from './src/services/cache/testing/sqliteTestBridge'`,
    resolveDir: web,
    loader: 'ts',
  },
  bundle: true,
  format: 'esm',
  platform: 'node',
  external: ['better-sqlite3'],
  define: { 'import.meta.env': '{}' },
  outfile: join(web, 'node_modules', '.bench-cache.mjs'),
  logLevel: 'error',
  plugins: [
    {
      // The platform probe needs the page's bundler; here the platform is simply the desktop.
      name: 'desktop-platform',
      setup(b) {
        b.onResolve({ filter: /^@\/services\/platform\// }, (args) => ({ path: args.path, namespace: 'platform' }))
        b.onLoad({ filter: /.*/, namespace: 'platform' }, () => ({
          contents: `export const platformKind = () => 'desktop'
            export const invokeCommand = () => Promise.reject(new Error('no bridge'))`,
          loader: 'js',
        }))
      },
    },
  ],
})
const cache = await import(pathToFileURL(join(web, 'node_modules', '.bench-cache.mjs')).href)

const bridge = new cache.SqliteTestBridge(out)
cache.configureCache({
  platform: 'desktop',
  apiBase: 'https://bench.test',
  driverLoaders: { desktop: async () => cache.createDesktopDriver(bridge.invoke, bridge.files) },
})
await cache.openCache('bench-user')
cache.setCacheTeam('bench-team')

const CHANNELS = 200
const PER_CHANNEL = 500
const message = (channel, seq) => ({
  id: `${channel}-${seq}`,
  channel_id: channel,
  seq,
  sender_id: `u${seq % 7}`,
  sender_name: 'Member',
  content: `message ${seq} in ${channel} with a little text to make it realistic`,
  created_at: new Date(1767225600000 + seq * 1000).toISOString(),
  reactions: [{ emoji: '👍', count: 1 }],
  mentions: [],
  status: 'sent',
})

/** Writes CHANNELS full channels starting at channel number `first`, `batch` messages per write. */
async function insertAll(first, batch) {
  const start = performance.now()
  for (let c = first; c < first + CHANNELS; c++) {
    const channel = `channel-${c}`
    for (let seq = 1; seq <= PER_CHANNEL; seq += batch) {
      await cache.upsertMessages(channel, Array.from({ length: batch }, (_, i) => message(channel, seq + i)))
    }
  }
  const seconds = (performance.now() - start) / 1000
  const total = CHANNELS * PER_CHANNEL
  console.log(`insert ${total} messages, ${batch} per write: ${seconds.toFixed(2)} s, ${Math.round(total / seconds)} messages/s`)
}
await insertAll(0, 50)
await insertAll(CHANNELS, 500)

function median(samples) {
  samples.sort((a, b) => a - b)
  return samples[Math.floor(samples.length / 2)]
}
async function timed(fn, runs = 200) {
  const samples = []
  for (let i = 0; i < runs; i++) {
    const t = performance.now()
    await fn(i)
    samples.push(performance.now() - t)
  }
  return median(samples)
}
const newest = await timed((i) => cache.loadNewestPage(`channel-${i % CHANNELS}`))
const middle = await timed((i) => cache.loadOlderPage(`channel-${i % CHANNELS}`, 275))
console.log(`newest page of 50 (with its channel state): ${newest.toFixed(2)} ms median`)
console.log(`older page of 50 from the middle: ${middle.toFixed(2)} ms median`)

await cache.closeCache()
bridge.closeAll()
rmSync(out, { recursive: true, force: true })
rmSync(join(web, 'node_modules', '.bench-cache.mjs'), { force: true })
