// The local chat service for one test: a data directory of its own, seeded, listening on port 8080
// where the test build of the program looks for it.
import { spawn, execFile } from 'node:child_process'
import { createHmac } from 'node:crypto'
import { createServer } from 'node:net'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'

const serviceDir = resolve(import.meta.dirname, '../../service')
const tsx = join(serviceDir, 'node_modules/.bin/tsx')
const run = promisify(execFile)

export const SERVICE_URL = 'http://127.0.0.1:8080'

// The test build talks to port 8080 only; another run may hold it for a while.
export async function waitForPort8080(timeout = 300_000) {
  const until = Date.now() + timeout
  for (;;) {
    const free = await new Promise((ok) => {
      const probe = createServer()
      probe.once('error', () => ok(false))
      probe.listen(8080, '127.0.0.1', () => probe.close(() => ok(true)))
    })
    if (free) return
    if (Date.now() > until) throw new Error('port 8080 stays taken')
    await new Promise((r) => setTimeout(r, 1000))
  }
}

async function launch(env, log) {
  await waitForPort8080()
  // setpriv ends the service with this process, even when the test runner is killed, so no
  // stray service keeps port 8080 from the next run.
  const child = spawn('setpriv', ['--pdeathsig', 'TERM', tsx, 'src/main.ts'], {
    cwd: serviceDir,
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  })
  let output = ''
  const keep = (d) => {
    output += d
    log.push(String(d))
  }
  child.stdout.on('data', keep)
  child.stderr.on('data', keep)
  const until = Date.now() + 30_000
  while (!/listening/.test(output)) {
    if (child.exitCode !== null || Date.now() > until) throw new Error(`the chat service did not start:\n${output}`)
    await new Promise((r) => setTimeout(r, 100))
  }
  return child
}

async function halt(child) {
  if (child.exitCode === null) {
    process.kill(-child.pid, 'SIGTERM')
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)))
  }
}

/** `settings` are extra environment settings of the service (see service/README.md). */
export async function startService(settings = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'halvoren-svc-'))
  const env = { ...process.env, PORT: '8080', DATA_DIR: dataDir, ...settings }
  await waitForPort8080()
  await run(tsx, ['src/seed/main.ts'], { cwd: serviceDir, env })
  const log = []
  let child = await launch(env, log)
  return {
    /** Everything the service printed, across pauses; with LOG_REQUESTS=1 one line per request. */
    output: () => log.join(''),
    async code(phone) {
      const { stdout } = await run(tsx, ['src/seed/code.ts', phone], { cwd: serviceDir, env })
      return stdout.trim()
    },
    /** Stops serving and keeps every stored record for `resume`. */
    async pause() {
      await halt(child)
    },
    async resume() {
      child = await launch(env, log)
    },
    async stop() {
      await halt(child)
      rmSync(dataDir, { recursive: true, force: true })
    },
  }
}

/** One request to the service as a user holding `token`; answers the status and the parsed body. */
export async function serviceRequest(token, method, path, body) {
  const response = await fetch(SERVICE_URL + path, {
    method,
    headers: {
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  })
  const text = await response.text()
  return { status: response.status, body: text ? JSON.parse(text) : null }
}

/** The claims of a token, read without checking it. */
export function tokenClaims(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString('utf8'))
}

/** The same access token, but expired `agoSecs` ago, signed as a service started with JWT_SECRET=secret signs. */
export function expiredCopy(token, secret, agoSecs = 60) {
  const now = Math.floor(Date.now() / 1000)
  const b64 = (value) => Buffer.from(JSON.stringify(value)).toString('base64url')
  const head = b64({ alg: 'HS256', typ: 'JWT' })
  const body = b64({ ...tokenClaims(token), iat: now - agoSecs - 900, exp: now - agoSecs })
  const signature = createHmac('sha256', secret).update(`${head}.${body}`).digest('base64url')
  return `${head}.${body}.${signature}`
}
