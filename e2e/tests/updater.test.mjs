// The updater commands from the real page: the check goes to the release host the build names, and
// an installation that is not an RPM one answers install_rpm_update with false. The test build is
// pointed at a release host of this test's own, on a free loopback port, and a key of its own.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createServer } from 'node:net'
import { startProgram } from '../lib/program.mjs'
import { createUpdateKey } from '../lib/updateKey.mjs'

let p
let server
let port
let key
const firstBytes = []

before(async () => {
  // Stands in for the release host: notes what the program sends, answers nothing.
  server = createServer((socket) => {
    socket.once('data', (d) => {
      firstBytes.push(d[0])
      socket.destroy()
    })
  })
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
  port = server.address().port
  key = createUpdateKey()
  p = await startProgram({ env: key.env(`127.0.0.1:${port}`) })
})

after(async () => {
  await p?.stop()
  p?.home.remove()
  server?.close()
  key?.remove()
})

const invoke = `
  const [cmd, args, done] = arguments;
  const bridge = window.__HALVOREN_INTERNALS__;
  if (args && args.channel) {
    const id = bridge.registerChannel(() => {});
    args[args.channel] = { __channel__: id };
    delete args.channel;
  }
  bridge.invoke(cmd, args).then((v) => done({ ok: v }), (e) => done({ failed: String(e) }));`

test('check asks the configured release host over https for this target', async () => {
  const answer = await p.session.executeAsync(invoke, 'plugin:updater|check', {})
  assert.ok(answer.failed, JSON.stringify(answer))
  assert.match(answer.failed, new RegExp(`https://127\\.0\\.0\\.1:${port}/desktop/latest-linux-[a-z0-9_]+\\.json`))
  assert.match(answer.failed, new RegExp(`https://127\\.0\\.0\\.1:${port}/desktop/latest\\.json`))
  // 0x16: a TLS handshake record, so nothing went out in the clear.
  assert.ok(firstBytes.length >= 2 && firstBytes.every((b) => b === 0x16), String(firstBytes))
})

test('install without a checked update fails with a clear text', async () => {
  const answer = await p.session.executeAsync(invoke, 'plugin:updater|install', { rid: 999 })
  assert.deepEqual(answer, { failed: 'no update with rid 999 was offered; check for updates first' })
})

test('install_rpm_update answers false at once outside an RPM installation', async () => {
  const answer = await p.session.executeAsync(invoke, 'install_rpm_update', { channel: 'onProgress' })
  assert.deepEqual(answer, { ok: false })
})
