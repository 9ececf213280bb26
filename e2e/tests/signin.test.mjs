// Sign-in in the real window against the local chat service on port 8080.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn, execFile } from 'node:child_process'
import { createServer } from 'node:net'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { freshHome, startProgram } from '../lib/program.mjs'

const serviceDir = resolve(import.meta.dirname, '../../service')
const tsx = join(serviceDir, 'node_modules/.bin/tsx')
const run = promisify(execFile)

const NEW_USER = { national: '5551230007', phone: '+15551230007' }
const ENROLLED = { national: '12000001', phone: '+85512000001' }

// The test build talks to port 8080 only; another run may hold it for a while.
async function waitForPort8080(timeout = 300_000) {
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

// The service with a data directory of its own, seeded, listening where the test build looks for it.
async function startService() {
  const dataDir = mkdtempSync(join(tmpdir(), 'halvoren-svc-'))
  const env = { ...process.env, PORT: '8080', DATA_DIR: dataDir }
  await waitForPort8080()
  await run(tsx, ['src/seed/main.ts'], { cwd: serviceDir, env })
  const child = spawn(tsx, ['src/main.ts'], { cwd: serviceDir, env, stdio: ['ignore', 'pipe', 'pipe'], detached: true })
  let output = ''
  child.stdout.on('data', (d) => (output += d))
  child.stderr.on('data', (d) => (output += d))
  const until = Date.now() + 30_000
  while (!/listening/.test(output)) {
    if (child.exitCode !== null || Date.now() > until) throw new Error(`the chat service did not start:\n${output}`)
    await new Promise((r) => setTimeout(r, 100))
  }
  return {
    async code(phone) {
      const { stdout } = await run(tsx, ['src/seed/code.ts', phone], { cwd: serviceDir, env })
      return stdout.trim()
    },
    async stop() {
      if (child.exitCode === null) {
        process.kill(-child.pid, 'SIGTERM')
        await new Promise((r) => child.once('exit', r))
      }
      rmSync(dataDir, { recursive: true, force: true })
    },
  }
}

// Every console line of the page, kept in the page for the test to read.
const RECORD_CONSOLE = `
  window.__consoleLines = []
  for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[level].bind(console)
    console[level] = (...args) => {
      window.__consoleLines.push(args.map((a) => { try { return typeof a === 'string' ? a : JSON.stringify(a) ?? String(a) } catch { return String(a) } }).join(' '))
      original(...args)
    }
  }`

async function text(session, testId) {
  return session.elementText(await session.find(`[data-testid="${testId}"]`))
}

async function click(session, testId) {
  await session.click(await session.find(`[data-testid="${testId}"]`))
}

async function type(session, testId, value) {
  await session.sendKeys(await session.find(`[data-testid="${testId}"]`), value)
}

async function waitForStep(session, name) {
  await session.waitFor(async () => (await text(session, 'login-step')) === name, { what: `the step "${name}"`, timeout: 20_000 })
}

const path = (session) => session.execute('return location.pathname')
const stored = (session, key) => session.execute('return localStorage.getItem(arguments[0])', key)

async function enterNumber(session, dial, national) {
  await waitForStep(session, 'Phone number')
  if (dial !== '+855') {
    await click(session, 'country-code-btn')
    await click(session, `country-option-${dial}`)
  }
  await type(session, 'phone-number', national)
  await click(session, 'login-next')
}

test('a new user sets up the authenticator, signs in with a code, lands on /home and stays signed in after a restart', async () => {
  const service = await startService()
  const home = freshHome()
  let program = await startProgram({ home })
  try {
    const { session } = program
    await session.execute(RECORD_CONSOLE)
    await enterNumber(session, '+1', NEW_USER.national)

    await waitForStep(session, 'Set up authenticator')
    assert.match(await text(session, 'provisioning-url'), /^otpauth:\/\/totp\//)
    // The code's pixel size follows its module count, which follows the secret: check it decoded.
    const qrWidth = await session.execute('return document.querySelector("[data-testid=totp-qr]")?.naturalWidth')
    assert.ok(qrWidth >= 200, `the QR code is drawn (width ${qrWidth})`)
    await click(session, 'open-authenticator')
    await new Promise((r) => setTimeout(r, 500))
    assert.equal(await session.url(), 'halvoren://localhost/', 'the otpauth link leaves the window where it is')
    assert.equal(await text(session, 'login-step'), 'Set up authenticator')

    await click(session, 'enter-code')
    await waitForStep(session, 'Backup codes')
    const codes = (await text(session, 'backup-codes')).split(/\s+/).filter(Boolean)
    assert.ok(codes.length > 0, 'backup codes are shown')
    await click(session, 'saved-backup-codes')

    await waitForStep(session, 'Enter code')
    assert.equal(await text(session, 'login-phone'), NEW_USER.phone)
    await type(session, 'totp-code', await service.code(NEW_USER.phone))
    await click(session, 'login-verify')
    await session.waitFor(async () => (await path(session)) === '/home', { what: 'the home address', timeout: 20_000 })

    const token = await stored(session, 'token')
    assert.ok(token && (await stored(session, 'refreshToken')), 'both tokens are stored')
    assert.equal(JSON.parse(await stored(session, 'user')).phone, NEW_USER.phone)
    const lines = await session.execute('return window.__consoleLines')
    assert.ok(!lines.some((line) => line.includes(token)), 'the token never reaches the console')

    await program.stop()
    program = await startProgram({ home })
    await program.session.waitFor(async () => (await path(program.session)) === '/home', { what: 'home after a restart' })
    assert.equal(await stored(program.session, 'token'), token)
  } finally {
    await program.stop()
    home.remove()
    await service.stop()
  }
})

test('a wrong code shows the service refusal in the catalogue words and signs nobody in', async () => {
  const service = await startService()
  const program = await startProgram()
  try {
    const { session } = program
    await enterNumber(session, '+855', ENROLLED.national)
    await waitForStep(session, 'Enter code')
    const right = Number(await service.code(ENROLLED.phone))
    await type(session, 'totp-code', String((right + 1) % 1_000_000).padStart(6, '0'))
    await click(session, 'login-verify')
    await session.waitFor(async () => (await text(session, 'login-error')) !== '', { what: 'the error line' })
    assert.equal(await text(session, 'login-error'), "That code isn't correct. Check your authenticator app.")
    assert.equal(await path(session), '/')
    assert.equal(await stored(session, 'token'), null)
  } finally {
    await program.stop()
    program.home.remove()
    await service.stop()
  }
})

test('with the service stopped the number step says the machine is offline and keeps the number', async () => {
  await waitForPort8080()
  const program = await startProgram()
  try {
    const { session } = program
    await enterNumber(session, '+855', ENROLLED.national)
    await session.waitFor(async () => (await text(session, 'login-error')) !== '', { what: 'the error line', timeout: 20_000 })
    assert.equal(await text(session, 'login-error'), "You're offline. Check your connection and try again.")
    assert.equal(await text(session, 'login-step'), 'Phone number')
    assert.equal(await session.execute('return document.querySelector("[data-testid=phone-number]").value'), ENROLLED.national)
  } finally {
    await program.stop()
    program.home.remove()
  }
})
