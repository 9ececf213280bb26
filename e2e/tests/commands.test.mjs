import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram } from '../lib/program.mjs'

let p
before(async () => {
  p = await startProgram()
})
after(async () => {
  await p?.stop()
})

const channel = { __channel__: 1 }

// Calls a command from the page and reports its answer or its rejection.
const call = `
  const [cmd, args, done] = arguments;
  window.__HALVOREN_INTERNALS__.invoke(cmd, args)
    .then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err: String(err) }));`

test('program commands answer from the page through the bridge', async () => {
  const cases = [
    ['notification_permission', {}, { ok: 'granted' }],
    ['request_notification_permission', {}, { ok: 'granted' }],
    ['Notification_permission', {}, { err: 'Command Notification_permission not found' }],
    ['notify_message', { title: 't', body: 'b', target: {} }, { err: 'command notify_message missing required key silent' }],
    ['voice_to_m4a', {}, { err: "voice_to_m4a takes the recording's bytes" }],
    ['call_close', {}, { ok: null }],
    ['call_connect', { url: 'ws://127.0.0.1:9', token: 't', frames: channel }, { err: 'no microphone opened for this call' }],
    ['call_set_mic', { enabled: true }, { ok: null }],
    // This build is not an RPM installation.
    ['install_rpm_update', { onProgress: channel }, { ok: false }],
  ]
  for (const [cmd, args, expected] of cases) {
    assert.deepEqual(await p.session.executeAsync(call, cmd, args), expected, cmd)
  }
})

test('framework commands are checked against the grants', async () => {
  const answer = await p.session.executeAsync(call, 'plugin:window|close', {})
  assert.deepEqual(answer, { err: 'Command plugin:window|close not allowed by ACL' })
  const name = await p.session.executeAsync(call, 'plugin:app|name', {})
  assert.deepEqual(name, { ok: 'Halvoren' })
})
