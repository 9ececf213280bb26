// The fake notification service of the test build on the test's session bus: what the program
// shows, and a click on it as the desktop sends one (activation token first).
import { spawn } from 'node:child_process'
import { dirname, resolve } from 'node:path'
import { binary } from './program.mjs'

export const daemonPath = resolve(dirname(binary), '../../tests/notifications/fake_notification_daemon')

export async function startNotificationDaemon() {
  const child = spawn(daemonPath, [], { stdio: ['pipe', 'pipe', 'inherit'] })
  const shown = []
  let buffer = ''
  let ready
  const started = new Promise((ok, fail) => {
    ready = ok
    child.once('exit', (code) => fail(new Error(`the notification daemon ended with ${code}`)))
  })
  child.stdout.on('data', (data) => {
    buffer += data
    for (let end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
      const line = buffer.slice(0, end)
      buffer = buffer.slice(end + 1)
      if (line === 'ready') ready()
      else shown.push(JSON.parse(line))
    }
  })
  await started
  return {
    shown,
    click(id, token) {
      child.stdin.write(`click ${id} ${token}\n`)
    },
    async stop() {
      child.stdin.end()
      await new Promise((ok) => (child.exitCode !== null ? ok() : child.once('exit', ok)))
    },
  }
}
