// A benchmark run straight from the shell starts itself again under its own X server and session
// bus (and no accessibility bus, which costs seconds to start), then exits with that run's status.
import { spawnSync } from 'node:child_process'
import { fileURLToPath } from 'node:url'

export function runUnderOwnDisplay(moduleUrl) {
  if (process.env.HALVOREN_BENCH_DISPLAY) return
  const env = { ...process.env, HALVOREN_BENCH_DISPLAY: '1', NO_AT_BRIDGE: '1', GTK_A11Y: 'none' }
  const run = spawnSync(
    'xvfb-run',
    ['-a', '-s', '-screen 0 1600x1000x24', 'dbus-run-session', '--', process.execPath, fileURLToPath(moduleUrl), ...process.argv.slice(2)],
    { env, stdio: 'inherit' },
  )
  process.exit(run.status ?? 1)
}
