// Starts Halvoren under WebKitWebDriver with a home of its own, and gives a WebDriver session.
import { spawn, execFileSync } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { Session } from './webdriver.mjs'
import { currentService } from './chatService.mjs'
import { freePort } from './ports.mjs'

export { freePort }

export const binary = resolve(process.env.HALVOREN_BINARY ?? resolve(import.meta.dirname, '../../build/test/src/shell/halvoren'))
export const appId = process.env.HALVOREN_APP_ID ?? 'app.halvoren.desktop'

// Loopback's discard port: nothing listens there on a test machine.
export const NO_SERVICE = { url: 'http://127.0.0.1:9' }

/**
 * The program's setting for the chat service: `service` (anything with a `url`), else the one this
 * test file runs now, else NO_SERVICE, so a test never reaches a service that another test or the
 * developer left running.
 */
export function serviceEnv(service = currentService() ?? NO_SERVICE) {
  return { HALVOREN_SERVICE_URL: service.url }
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

// `env`: more environment settings for the program, beside its home's; `service`: see serviceEnv.
// `program`: another build's executable (an installed package's) instead of HALVOREN_BINARY.
export async function startProgram({ home = freshHome(), args = [], env = {}, service, program = binary } = {}) {
  const port = await freePort()
  const driverEnv = { ...process.env, ...home.env, ...serviceEnv(service), ...env }
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: driverEnv,
    stdio: ['ignore', 'ignore', 'pipe'],
  })
  let stderr = ''
  driver.stderr.on('data', (d) => {
    stderr = (stderr + d).slice(-65536)
    // The program writes to the driver's stderr: a crash, a failed check or a critical must show in
    // the test's own output, or a test only sees its WebDriver connection go.
    for (const line of String(d).split('\n'))
      if (/assert|abort|terminate called|segmentation|CRITICAL|core dumped|AddressSanitizer/i.test(line)) process.stderr.write(`[program] ${line}\n`)
  })
  const base = `http://127.0.0.1:${port}`
  const session = await retry(() =>
    Session.create(base, { 'webkitgtk:browserOptions': { binary: program, args } }),
  ).catch((e) => {
    driver.kill()
    throw new Error(`${e.message}\n${stderr}`)
  })
  // Generous: with test files side by side on a busy machine, a start can take many seconds.
  await session.waitFor(() => session.execute('return document.readyState === "complete"'), { what: 'the page', timeout: 60_000 })
  return {
    session,
    home,
    async stop() {
      await session.end().catch(() => {})
      driver.kill()
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)))
      // The program and anything it started hold the driver's stderr; a stray one must not keep this process alive.
      driver.stderr.destroy()
      await programGone(program, driverEnv.DBUS_SESSION_BUS_ADDRESS)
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


// Programs started from this test file: parallel files run on displays of their own. `bus`: only
// those on that session bus (a second client of the file runs on a bus of its own).
export function ownPrograms(program = binary, bus) {
  let pids = []
  try {
    pids = execFileSync('pgrep', ['-f', `^${program}`], { encoding: 'utf8' }).split('\n').filter(Boolean)
  } catch {}
  const wanted = [`DISPLAY=${process.env.DISPLAY}`, ...(bus ? [`DBUS_SESSION_BUS_ADDRESS=${bus}`] : [])]
  return pids.filter((pid) => {
    try {
      const environ = readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0')
      return wanted.every((entry) => environ.includes(entry))
    } catch {
      return false
    }
  })
}

// A program still exiting would take the next launch on its bus as its second instance, so the
// next test starts only once it is gone. Another client on a bus of its own is left running.
async function programGone(program, bus) {
  for (let i = 0; i < 100 && ownPrograms(program, bus).length; i++) await new Promise((r) => setTimeout(r, 100))
  for (const pid of ownPrograms(program, bus)) {
    try {
      process.kill(Number(pid), 'SIGKILL')
    } catch {}
  }
}
