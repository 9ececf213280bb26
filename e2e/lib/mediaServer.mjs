// The test media server of the native tests, as a process this test scripts: remote participants
// join, publish a camera and leave; `observed()` tells what the server saw of the program.
import { spawn } from 'node:child_process'
import { existsSync } from 'node:fs'
import { dirname, resolve } from 'node:path'
import { createInterface } from 'node:readline'
import { binary } from './program.mjs'

// Built beside the program in the test build.
export const mediaServerBinary = resolve(
  process.env.HALVOREN_TEST_MEDIA_SERVER ??
    resolve(dirname(binary), '../../tests/media_server/halvoren_test_media_server_cli'),
)

/** `token`: the one access token admitted; "*" admits any, as the chat service signs one per user. */
export async function startMediaServer({ token } = {}) {
  if (!existsSync(mediaServerBinary)) throw new Error(`no test media server at ${mediaServerBinary}`)
  // It ends when its input closes, so it goes with this process however that ends.
  const child = spawn(mediaServerBinary, token ? [token] : [], { stdio: ['pipe', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (d) => (stderr = (stderr + d).slice(-4000)))
  const exited = new Promise((r) => {
    child.once('exit', r)
    child.once('error', r)
  })
  const waiting = []
  const early = []
  createInterface({ input: child.stdout }).on('line', (line) => {
    // Answers are JSON objects; anything else a library prints is not one.
    if (!line.startsWith('{')) return
    const answer = JSON.parse(line)
    const next = waiting.shift()
    if (next) next(answer)
    else early.push(answer)
  })
  const nextLine = (what) =>
    new Promise((ok, fail) => {
      if (early.length) return ok(early.shift())
      const timer = setTimeout(() => fail(new Error(`the media server did not answer ${what}: ${stderr}`)), 20_000)
      waiting.push((answer) => {
        clearTimeout(timer)
        ok(answer)
      })
    })
  const stop = async () => {
    child.stdin.end()
    const timer = setTimeout(() => child.kill('SIGKILL'), 10_000)
    await exited
    clearTimeout(timer)
  }

  let address
  try {
    address = await nextLine('its address')
  } catch (e) {
    child.kill('SIGKILL')
    await exited
    throw e
  }

  // Commands go one at a time, each answered by one line.
  let queue = Promise.resolve()
  const command = (line) => {
    const answer = queue.then(async () => {
      child.stdin.write(line + '\n')
      const reply = await nextLine(line)
      if (reply.error) throw new Error(`media server: ${line}: ${reply.error}`)
      return reply
    })
    queue = answer.catch(() => {})
    return answer
  }

  return {
    url: address.url,
    token: address.token,
    join: (identity, name) => command(`join ${identity} ${name}`),
    camera: (identity, { fps = 15, width = 320, height = 180 } = {}) =>
      command(`camera ${identity} ${fps} ${width} ${height}`),
    screen: (identity, { fps = 5, width = 1280, height = 720 } = {}) =>
      command(`screen ${identity} ${fps} ${width} ${height}`),
    leave: (identity) => command(`leave ${identity}`),
    kick: () => command('kick'),
    observed: () => command('observed'),
    stop,
  }
}
