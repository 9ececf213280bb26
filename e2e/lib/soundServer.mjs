// A private sound server for one test: a sine-wave source as the microphone and a null sink for
// playout, on a socket in a directory of its own. `env` points the program under test at it.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

export async function startSoundServer() {
  const dir = mkdtempSync(join(tmpdir(), 'halvoren-e2e-pulse-'))
  const socket = join(dir, 'native')
  // setpriv ends the server with this process, even when the test runner is killed.
  const child = spawn(
    'setpriv',
    [
      '--pdeathsig', 'TERM', '--',
      'pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--log-level=error',
      '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
      '-L', 'module-sine-source source_name=test_microphone rate=48000 frequency=440',
      '-L', 'module-null-sink sink_name=test_speaker',
    ],
    {
      env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: dir, DBUS_SESSION_BUS_ADDRESS: '' },
      stdio: ['ignore', 'ignore', 'pipe'],
    },
  )
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  const running = () => child.exitCode === null && child.signalCode === null
  const exited = new Promise((r) => {
    child.once('exit', r)
    child.once('error', r)
  })
  const stop = async () => {
    if (running()) child.kill('SIGTERM')
    await exited
    rmSync(dir, { recursive: true, force: true })
  }
  const until = Date.now() + 10_000
  while (!existsSync(socket)) {
    if (!running() || Date.now() > until) {
      await stop()
      throw new Error(`the sound server did not start: ${stderr}`)
    }
    await new Promise((r) => setTimeout(r, 50))
  }
  return {
    env: { PULSE_SERVER: `unix:${socket}`, PULSE_SOURCE: 'test_microphone', PULSE_SINK: 'test_speaker' },
    stop,
  }
}
