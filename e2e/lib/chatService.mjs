// The local chat service for one test: a data directory of its own, seeded, listening on a free
// loopback port. The program started next in this test file talks to it (see program.mjs).
import { spawn, execFile } from 'node:child_process'
import { createHmac } from 'node:crypto'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { freePort } from './ports.mjs'

const serviceDir = resolve(import.meta.dirname, '../../service')
const tsx = join(serviceDir, 'node_modules/.bin/tsx')
const run = promisify(execFile)

// The service this test file runs now; a file runs its tests one at a time.
let current = null

/** The address of the service this test file runs now. */
export function serviceUrl() {
  if (!current) throw new Error('no chat service is running in this test file')
  return current.url
}

/** The service now running in this test file, if any. */
export function currentService() {
  return current
}

async function launch(env, log) {
  // setpriv ends the service with this process, even when the test runner is killed.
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
    if (child.exitCode !== null || Date.now() > until) {
      await halt(child)
      throw Object.assign(new Error(`the chat service did not start:\n${output}`), { taken: /EADDRINUSE/.test(output) })
    }
    await new Promise((r) => setTimeout(r, 100))
  }
  return child
}

async function halt(child) {
  if (child.exitCode === null) {
    try {
      process.kill(-child.pid, 'SIGTERM')
    } catch {}
    await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)))
  }
}

/** `settings` are extra environment settings of the service (see service/README.md). */
export async function startService(settings = {}) {
  const dataDir = mkdtempSync(join(tmpdir(), 'halvoren-svc-'))
  const log = []
  let env
  let child
  // Another test may take the free port between the look-up and the service's own bind.
  for (let attempt = 0; !child; attempt++) {
    const port = String(await freePort())
    // Signed media addresses name the same host the program is given, as the hosted service's do.
    env = { ...process.env, PORT: port, DATA_DIR: dataDir, PUBLIC_URL: `http://127.0.0.1:${port}`, ...settings }
    if (attempt === 0) await run(tsx, ['src/seed/main.ts'], { cwd: serviceDir, env })
    try {
      child = await launch(env, log)
    } catch (e) {
      if (!e.taken || attempt >= 5) {
        rmSync(dataDir, { recursive: true, force: true })
        throw e
      }
    }
  }
  const service = {
    url: `http://127.0.0.1:${env.PORT}`,
    /** Everything the service printed, across pauses; with LOG_REQUESTS=1 one line per request. */
    output: () => log.join(''),
    async code(phone) {
      const { stdout } = await run(tsx, ['src/seed/code.ts', phone], { cwd: serviceDir, env })
      return stdout.trim()
    },
    /** Stops serving and keeps every stored record for `resume`, on the same port. */
    async pause() {
      await halt(child)
    },
    async resume() {
      child = await launch(env, log)
    },
    /** A slow service: holds it still, its connections open and nothing answered, until `thaw`. */
    freeze() {
      process.kill(-child.pid, 'SIGSTOP')
    },
    thaw() {
      process.kill(-child.pid, 'SIGCONT')
    },
    async stop() {
      await halt(child)
      rmSync(dataDir, { recursive: true, force: true })
      if (current === service) current = null
    },
  }
  current = service
  return service
}

/** One request to this file's running service as a user holding `token`; answers the status and the parsed body. */
export async function serviceRequest(token, method, path, body) {
  const response = await fetch(serviceUrl() + path, {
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
