// A second program window on the same display, as another member on another computer would have:
// its own session bus (the program is one instance per bus), its own home, profile and WebDriver.
import { spawn } from 'node:child_process'
import { createInterface } from 'node:readline'
import { startProgram } from './program.mjs'
import { processTree } from './processTree.mjs'

/** A session bus of its own; ends with this process even when the test runner is killed. */
async function startBus() {
  const daemon = spawn('setpriv', ['--pdeathsig', 'TERM', 'dbus-daemon', '--session', '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'inherit'],
  })
  const address = await new Promise((ok, fail) => {
    const lines = createInterface({ input: daemon.stdout })
    lines.once('line', (line) => {
      lines.close()
      ok(line.trim())
    })
    daemon.once('exit', (code) => fail(new Error(`the second session bus ended at its start (${code})`)))
  })
  return {
    address,
    async stop() {
      if (daemon.exitCode !== null) return
      // What the bus started on demand (the accessibility bus) ends with it, not with the display.
      for (const pid of processTree(daemon.pid).reverse()) {
        try {
          process.kill(pid, 'SIGTERM')
        } catch {}
      }
      await new Promise((r) => (daemon.exitCode !== null ? r() : daemon.once('exit', r)))
    },
  }
}

/**
 * Starts another client window (see startProgram for `options`); its `stop` ends the window, waits
 * only for its own program, ends its bus and removes its home.
 */
export async function startSecondClient(options = {}) {
  const bus = await startBus()
  let client
  try {
    client = await startProgram({ ...options, env: { ...options.env, DBUS_SESSION_BUS_ADDRESS: bus.address } })
  } catch (e) {
    await bus.stop()
    throw e
  }
  return {
    session: client.session,
    home: client.home,
    async stop() {
      try {
        await client.stop()
      } finally {
        await bus.stop()
        client.home.remove()
      }
    },
  }
}
