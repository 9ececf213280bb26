// The scripted screen-cast portal of the native tests, on this run's session bus, so the
// program's screen pick is answered without a desktop. `calls()` reads what it was asked.
import { spawn } from 'node:child_process'
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'

const script = resolve(dirname(fileURLToPath(import.meta.url)), '../../native/tests/call_leg/portal/mock_portal.py')

export async function startMockPortal(behaviour = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'halvoren-portal-'))
  const log = join(dir, 'calls.log')
  // The system Python has the D-Bus bindings.
  const child = spawn('/usr/bin/python3', [script, JSON.stringify(behaviour), log], { stdio: 'inherit' })
  const exited = new Promise((r) => child.once('exit', r))
  const calls = (method) => {
    if (!existsSync(log)) return []
    const all = readFileSync(log, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
    return method ? all.filter((c) => c.method === method) : all.filter((c) => c.method !== 'ready')
  }
  const until = Date.now() + 10_000
  while (!calls('ready').length) {
    if (Date.now() > until) throw new Error('the mock portal did not start')
    await new Promise((r) => setTimeout(r, 50))
  }
  return {
    calls,
    stop: async () => {
      child.kill('SIGTERM')
      await exited
      rmSync(dir, { recursive: true, force: true })
    },
  }
}
