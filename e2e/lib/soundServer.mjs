// A private sound server for one test: a microphone that hears a steady 440 Hz tone and a null
// sink for playout, on a socket in a directory of its own. `env` points the program under test at it.
//
// The tone is played live into a null sink whose monitor is remapped as the microphone, so it
// arrives in small blocks as a real microphone's sound does. The server's own sine source fills
// its buffer in blocks of about two seconds for a client that asks no latency (the web view's
// capture does not), and that client then hears mostly silence between the blocks.
import { execFileSync, spawn } from 'node:child_process'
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
      '-L', 'module-null-sink sink_name=test_tone rate=48000 channels=1',
      '-L', 'module-remap-source master=test_tone.monitor source_name=test_microphone source_properties=device.description=Microphone',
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
  let tone = null
  const stop = async () => {
    if (tone && tone.exitCode === null && tone.signalCode === null) {
      const toneExited = new Promise((r) => tone.once('exit', r))
      tone.kill('SIGTERM')
      await toneExited
    }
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
  const env = { PULSE_SERVER: `unix:${socket}`, PULSE_SOURCE: 'test_microphone', PULSE_SINK: 'test_speaker' }
  const pactl = (...args) => execFileSync('pactl', args, { env: { ...process.env, ...env }, encoding: 'utf8' })
  try {
    pactl('set-default-source', 'test_microphone')
    pactl('set-default-sink', 'test_speaker')
    // Live and paced by the clock; 10 ms blocks with a short buffer, like a sound card.
    tone = spawn(
      'setpriv',
      [
        '--pdeathsig', 'TERM', '--',
        'gst-launch-1.0', '-q',
        'audiotestsrc', 'is-live=true', 'wave=sine', 'freq=440', 'volume=0.5', '!',
        'audio/x-raw,format=S16LE,rate=48000,channels=1', '!',
        'pulsesink', 'device=test_tone', 'latency-time=10000', 'buffer-time=40000', 'client-name=test-tone',
      ],
      { env: { ...process.env, ...env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: ['ignore', 'ignore', 'pipe'] },
    )
    tone.stderr.on('data', (d) => (stderr += d))
    tone.once('error', (e) => (stderr += String(e)))
    // The microphone is ready once the tone plays into it.
    const toneUntil = Date.now() + 10_000
    while (!/test-tone|audiotestsrc|gst-launch/i.test(pactl('list', 'sink-inputs'))) {
      if (tone.exitCode !== null || tone.signalCode !== null || Date.now() > toneUntil) throw new Error('the tone did not start')
      await new Promise((r) => setTimeout(r, 50))
    }
  } catch (error) {
    await stop()
    throw new Error(`the sound server did not start: ${error.message}\n${stderr}`)
  }
  return { env, stop }
}
