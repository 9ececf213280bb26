// scripts/with-service.sh (the run command's service handling): the local chat service it starts
// ends with the command, every process of it, however the script ends.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { freePort } from '../lib/ports.mjs'
import { waitUntil } from '../lib/desktop.mjs'

const script = resolve(import.meta.dirname, '../../scripts/with-service.sh')

const answers = (port) => fetch(`http://127.0.0.1:${port}/`).then(() => true, () => false)

// Every process that carries this data directory in its environment: the service's, and nobody else's.
function processesWith(dataDir) {
  const mark = `DATA_DIR=${dataDir}`
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(mark)
    } catch {
      return false
    }
  })
}

const cases = [
  ['the command ends', ['sleep', '3'], async () => {}],
  ['the script is stopped', ['sleep', '600'], async (child) => child.kill('SIGTERM')],
  ['the script is interrupted', ['sleep', '600'], async (child) => child.kill('SIGINT')],
]

for (const [name, command, stop] of cases) {
  test(`the service ends with the program when ${name}`, async () => {
    const port = await freePort()
    const dataDir = mkdtempSync(join(tmpdir(), 'halvoren-run-'))
    try {
      const child = spawn('bash', [script, ...command], {
        env: { ...process.env, PORT: String(port), DATA_DIR: dataDir },
        stdio: 'ignore',
      })
      const exited = new Promise((r) => child.once('exit', r))
      await waitUntil(() => answers(port), 'the service to answer', 60_000)
      assert.ok(processesWith(dataDir).length >= 2, 'the service runs under its wrapper')
      await stop(child)
      await exited
      assert.equal(await answers(port), false, 'the port is free')
      assert.deepEqual(processesWith(dataDir), [], 'no process of the service is left')
    } finally {
      rmSync(dataDir, { recursive: true, force: true })
    }
  })
}
