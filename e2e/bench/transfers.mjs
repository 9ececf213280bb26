#!/usr/bin/env node
// Prints figures of uploads and the file cache in the real window against the local chat service,
// each beside curl (or the file system) doing the same work in the same run:
//   - a 200 MB resumable upload (four parts at a time, straight to storage) against one curl upload
//     of the same bytes to the same service;
//   - a 200 MB download through the native download command into the cache against curl;
//   - evicting 10,000 cached files (rows and files) against deleting the same number of files from Node.
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/transfers.mjs [MEGABYTES=200 ENTRIES=10000 env]
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const { execFileSync } = await import('node:child_process')
const { mkdirSync, mkdtempSync, rmSync, unlinkSync, writeFileSync, statSync } = await import('node:fs')
const { tmpdir } = await import('node:os')
const { join } = await import('node:path')
const { startProgram, freshHome, appId } = await import('../lib/program.mjs')
const { cacheCall, cacheHooksReady } = await import('../lib/cacheHooks.mjs')
const { startService, serviceRequest, serviceUrl } = await import('../lib/chatService.mjs')

const MEGABYTES = Number(process.env.MEGABYTES ?? 200)
const ENTRIES = Number(process.env.ENTRIES ?? 10_000)
const PHONE = '+85512000001'
const bytes = MEGABYTES * 1024 * 1024

const service = await startService({ MAX_UPLOAD_BYTES: String(bytes + 1024 * 1024) })
const scratch = mkdtempSync(join(tmpdir(), 'halvoren-bench-transfers-'))
const home = freshHome()
let program = null

async function transfer(session, method, ...args) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [method, args] = arguments
     window.halvorenTestTransfers[method](...args).then((value) => done({ value: value ?? null }), (e) => done({ error: String(e) }))`,
    method,
    args,
  )
  if (answer?.error !== undefined) throw new Error(`${method}: ${answer.error}`)
  return answer.value
}

function curlSeconds(args) {
  return Number(execFileSync('curl', ['-sS', '-o', '/dev/null', '-w', '%{time_total}', ...args], { maxBuffer: 1 << 20 }).toString())
}

const rate = (mb, seconds) => (mb / seconds).toFixed(1)

try {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone: PHONE })
  const verified = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(PHONE) })
  const token = verified.body.token
  const teams = await serviceRequest(token, 'GET', '/teams')
  const team = teams.body[0]?.id ?? teams.body.teams[0].id

  program = await startProgram({ home })
  const s = program.session
  await s.setTimeouts({ script: 600000 })
  await cacheHooksReady(s)
  await s.waitFor(() => s.execute('return typeof window.halvorenTestTransfers === "object"'), { what: 'the transfer hooks' })
  await cacheCall(s, 'open', start.body.user_id, team)
  await transfer(s, 'useToken', token)

  // Upload: the page generates the bytes, then times session, parts and completion.
  const upload = await transfer(s, 'resumableUpload', team, MEGABYTES)
  const file = join(scratch, 'generated.bin')
  const data = Buffer.alloc(bytes)
  for (let i = 0; i < bytes; i++) data[i] = (i * 31 + (i >>> 11)) & 0xff
  writeFileSync(file, data)
  const curlUp = curlSeconds(['-H', `Authorization: Bearer ${token}`, '-F', `file=@${file};type=application/octet-stream`, `${serviceUrl()}/teams/${team}/upload/file`])
  const pageUp = upload.ms / 1000
  console.log(`upload ${MEGABYTES} MB resumable (4 parts at a time): ${pageUp.toFixed(2)} s, ${rate(MEGABYTES, pageUp)} MB/s; curl one request: ${curlUp.toFixed(2)} s, ${rate(MEGABYTES, curlUp)} MB/s; ratio ${(curlUp / pageUp).toFixed(2)}x of curl's speed (of which the service joining the parts: ${(upload.completeMs / 1000).toFixed(2)} s)`)

  // The same bytes as one multipart request from the page: what the web view's own upload path gives.
  const whole = await transfer(s, 'wholeUpload', team, MEGABYTES)
  console.log(`upload ${MEGABYTES} MB as one request from the page: ${(whole.ms / 1000).toFixed(2)} s, ${rate(MEGABYTES, whole.ms / 1000)} MB/s; ratio ${(curlUp / (whole.ms / 1000)).toFixed(2)}x of curl's speed`)

  // Download of the same object through the native command into the cache, and by curl to a file.
  const downloaded = await transfer(s, 'download', upload.url, 'generated.bin', 'application/octet-stream')
  if (!downloaded || downloaded.size !== bytes) throw new Error(`the download answered ${JSON.stringify(downloaded)}`)
  const curlFile = join(scratch, 'curl-download.bin')
  const curlDown = Number(execFileSync('curl', ['-sS', '-o', curlFile, '-w', '%{time_total}', upload.url]).toString())
  if (statSync(curlFile).size !== bytes) throw new Error('curl fetched a different size')
  const pageDown = downloaded.ms / 1000
  console.log(`download ${MEGABYTES} MB through the bridge into the cache: ${pageDown.toFixed(2)} s, ${rate(MEGABYTES, pageDown)} MB/s; curl: ${curlDown.toFixed(2)} s, ${rate(MEGABYTES, curlDown)} MB/s; ratio ${(curlDown / pageDown).toFixed(2)}x of curl's speed`)

  // Eviction: rows in the index and their files on disk, all older than a minute.
  const dir = join(home.env.XDG_DATA_HOME, appId, 'halvoren/downloads')
  mkdirSync(dir, { recursive: true })
  for (let i = 0; i < ENTRIES; i++) writeFileSync(join(dir, `bench-${i}.bin`), 'x')
  await transfer(s, 'seedIndex', ENTRIES, 1000)
  const evicted = await transfer(s, 'timeEviction', 1)
  const floorDir = join(scratch, 'floor')
  mkdirSync(floorDir)
  for (let i = 0; i < ENTRIES; i++) writeFileSync(join(floorDir, `f-${i}`), 'x')
  const t0 = performance.now()
  for (let i = 0; i < ENTRIES; i++) unlinkSync(join(floorDir, `f-${i}`))
  const floorMs = performance.now() - t0
  console.log(`evicting ${ENTRIES} cached files (rows and files): ${evicted.ms.toFixed(0)} ms, usage left ${evicted.usage} bytes; Node deleting ${ENTRIES} files: ${floorMs.toFixed(0)} ms; ratio ${(evicted.ms / floorMs).toFixed(1)}x the floor`)
} finally {
  await program?.stop()
  await service.stop()
  rmSync(scratch, { recursive: true, force: true })
  home.remove()
}
