// The program as a desktop session sees it: its process, its X window, its bus actions.
import { spawn, execFile } from 'node:child_process'
import { promisify } from 'node:util'
import { fileURLToPath } from 'node:url'
import { binary, appId, freshHome, ownPrograms, serviceEnv } from './program.mjs'

const run = promisify(execFile)
const x11 = fileURLToPath(new URL('./x11.py', import.meta.url))

export async function x(cmd, arg) {
  const { stdout } = await run('/usr/bin/python3', [x11, cmd, String(arg)])
  return stdout.trim()
}

export async function waitUntil(fn, what, timeout = 15000) {
  const until = Date.now() + timeout
  let last
  while (Date.now() < until) {
    last = await fn()
    if (last) return last
    await new Promise((r) => setTimeout(r, 100))
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`)
}

// Starts the program directly (no WebDriver), so its exit code and output can be seen.
export function launch({ home = freshHome(), args = [] } = {}) {
  const child = spawn(binary, args, { env: { ...process.env, ...home.env, ...serviceEnv() }, stdio: ['ignore', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, stderr })))
  return { child, home, exited, get stderr() { return stderr } }
}

export async function mainWindow() {
  const id = await waitUntil(async () => Number(await x('find', 'Halvoren')), 'the main window')
  await waitUntil(async () => (await x('state', id)) === 'viewable', 'the main window to show')
  return id
}

export async function activateAction(name) {
  const path = '/' + appId.replaceAll('.', '/')
  await run('gdbus', ['call', '--session', '--dest', appId, '--object-path', path,
    '--method', 'org.gtk.Actions.Activate', name, '[]', '{}'])
}

// Only this test file's: other files run theirs side by side.
export async function countProcesses() {
  return ownPrograms().length
}
