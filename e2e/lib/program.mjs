// Starts Halvoren under WebKitWebDriver with a home of its own, and gives a WebDriver session.
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { Session } from './webdriver.mjs'

export const binary = resolve(process.env.HALVOREN_BINARY ?? '../native/build-test/src/shell/halvoren')
export const appId = process.env.HALVOREN_APP_ID ?? 'app.halvoren.desktop'

export async function freePort() {
  return new Promise((ok, fail) => {
    const srv = createServer()
    srv.listen(0, '127.0.0.1', () => {
      const { port } = srv.address()
      srv.close(() => ok(port))
    })
    srv.on('error', fail)
  })
}

// A fresh user: own home and XDG directories, so tests never share preferences or caches.
export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'halvoren-e2e-'))
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
    },
    // WebKit's helper processes may still be writing caches after the program ends; a home left
    // behind in the temporary directory is not a test failure.
    remove: () => {
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 })
      } catch (e) {
        console.error(`left ${home}: ${e.message}`)
      }
    },
  }
}

// `env`: more environment settings for the program, beside its home's.
export async function startProgram({ home = freshHome(), args = [], env = {} } = {}) {
  const port = await freePort()
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...home.env, ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let stderr = ''
  driver.stderr.on('data', (d) => (stderr += d))
  const base = `http://127.0.0.1:${port}`
  const session = await retry(() =>
    Session.create(base, { 'webkitgtk:browserOptions': { binary, args } }),
  ).catch((e) => {
    driver.kill()
    throw new Error(`${e.message}\n${stderr}`)
  })
  await session.waitFor(() => session.execute('return document.readyState === "complete"'), { what: 'the page' })
  return {
    session,
    home,
    async stop() {
      await session.end().catch(() => {})
      driver.kill()
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)))
      await programGone()
    },
  }
}

async function retry(fn, tries = 50) {
  for (let i = 0; ; i++) {
    try {
      return await fn()
    } catch (e) {
      if (i >= tries || !/ECONNREFUSED|fetch failed/.test(String(e.cause ?? e.message))) throw e
      await new Promise((r) => setTimeout(r, 100))
    }
  }
}


function programRunning() {
  try {
    execFileSync('pgrep', ['-f', `^${binary}`])
    return true
  } catch {
    return false
  }
}

// A program still exiting would take the next launch as its second instance, so the next
// test starts only once it is gone.
async function programGone() {
  for (let i = 0; i < 100 && programRunning(); i++) await new Promise((r) => setTimeout(r, 100))
  if (programRunning()) {
    try {
      execFileSync('pkill', ['-KILL', '-f', `^${binary}`])
    } catch {}
  }
}
