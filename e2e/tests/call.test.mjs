// A call from the real page: the call commands drive the program's call leg against the test
// media server, on a private sound server, and remote cameras come back as tiles on the page's
// frames channel.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { startSoundServer } from '../lib/soundServer.mjs'
import { startMediaServer } from '../lib/mediaServer.mjs'
import { startMockPortal } from '../lib/mockPortal.mjs'
import { jpegInfo } from '../lib/jpeg.mjs'

let sound
let media
let p

before(async () => {
  sound = await startSoundServer()
  media = await startMediaServer()
  p = await startProgram({ env: sound.env })
  const hooked = await p.session.executeAsync(hookPage)
  assert.deepEqual(hooked, { ok: true })
})

after(async () => {
  // Each goes even when another fails to.
  for (const stop of [() => p?.stop(), () => p?.home.remove(), () => media?.stop(), () => sound?.stop()]) {
    await Promise.resolve()
      .then(stop)
      .catch((e) => console.error(e))
  }
})

// Keeps in the page what reaches it: every call-leg event, and per frames channel the tiles
// of each key (how many, the latest picture, any message too short for its key).
const hookPage = `
  const done = arguments[arguments.length - 1];
  const bridge = window.__HALVOREN_INTERNALS__;
  const seen = { events: [], channels: {} };
  window.__callTest = seen;
  seen.openFrames = () => {
    const tiles = {};
    const id = bridge.registerChannel((bytes) => {
      const n = bytes[0];
      const key = new TextDecoder().decode(bytes.subarray(1, 1 + n));
      const tile = (tiles[key] ??= { count: 0, short: 0 });
      if (bytes.length <= 1 + n) { tile.short++; return; }
      tile.count++;
      tile.last = bytes.slice(1 + n);
    });
    seen.channels[id] = tiles;
    return id;
  };
  Promise.all(['call-leg-state', 'call-leg-participants', 'call-leg-quality'].map(async (name) => {
    await bridge.invoke('plugin:event|listen', { event: name });
    bridge.addListener(name, (e) => seen.events.push(e));
  })).then(() => done({ ok: true }), (e) => done({ err: String(e) }));`

const call = `
  const [cmd, args, done] = arguments;
  window.__HALVOREN_INTERNALS__.invoke(cmd, args)
    .then((ok) => done({ ok: ok === undefined ? null : ok }), (err) => done({ err: String(err) }));`

const invoke = (cmd, args = {}) => p.session.executeAsync(call, cmd, args)
const openFrames = () => p.session.execute('return window.__callTest.openFrames()')
const events = (name) =>
  p.session.execute(
    'return window.__callTest.events.filter((e) => e.event === arguments[0]).map((e) => e.payload)',
    name,
  )
const states = () => events('call-leg-state')
// The latest participant list the page was sent.
const participants = async () => (await events('call-leg-participants')).at(-1) ?? []
const tiles = (channel) =>
  p.session.execute(
    `const tiles = window.__callTest.channels[arguments[0]];
     return Object.fromEntries(Object.entries(tiles).map(([key, t]) =>
       [key, { count: t.count, short: t.short, last: t.last ? Array.from(t.last) : null }]));`,
    channel,
  )
const tileCount = async (channel, key) => (await tiles(channel))[key]?.count ?? 0

const waitFor = (fn, what, timeout = 20_000) => p.session.waitFor(fn, { what, timeout })
const serverSees = (ready, what) => waitFor(async () => ready(await media.observed()), `the server to see ${what}`)

// Waits until no tile of `key` has come for a second; fails if they keep coming.
async function tilesStop(channel, key) {
  let last = -1
  let since = Date.now()
  await waitFor(async () => {
    const count = await tileCount(channel, key)
    if (count !== last) {
      last = count
      since = Date.now()
    }
    return Date.now() - since >= 1000
  }, `the tiles of ${key} to stop`)
  return last
}

// The frames channel as a command argument.
const channelArg = (id) => ({ __channel__: id })
let frames

test('a call opens the microphone, joins the room and shows the remote camera as tiles', async () => {
  frames = await openFrames()
  assert.deepEqual(await invoke('call_open_microphone'), { ok: null })
  const placeholder = await waitFor(async () => (await participants())[0], 'the local placeholder entry')
  assert.equal(placeholder.isLocal, true)
  assert.equal(placeholder.identity, '')
  assert.equal(placeholder.micEnabled, true)

  const connect = { url: media.url, token: media.token, frames: channelArg(frames) }
  assert.deepEqual(await invoke('call_connect', connect), { ok: null })
  assert.deepEqual(await waitFor(async () => (await states()).length && states(), 'a leg state'), ['connected'])
  const seen = await serverSees(
    (o) => o.audioPackets > 20 && o,
    'the microphone published and its audio arriving',
  )
  assert.equal(seen.joins, 1)
  assert.deepEqual(
    Object.values(seen.tracks).map((t) => [t.type, t.source, t.muted]),
    [['AUDIO', 'MICROPHONE', false]],
  )

  await media.join('u2:laptop', 'Second')
  await media.camera('u2:laptop', { fps: 30, width: 320, height: 180 })
  await waitFor(async () => (await tileCount(frames, 'u2:laptop')) >= 5, 'tiles of the remote camera')
  const received = await tiles(frames)
  assert.deepEqual(Object.keys(received), ['u2:laptop'], 'tiles under the remote identity only')
  assert.equal(received['u2:laptop'].short, 0)
  assert.deepEqual(jpegInfo(received['u2:laptop'].last), { width: 320, height: 180, baseline: true })

  const remote = await waitFor(
    async () => (await participants()).find((v) => v.identity === 'u2:laptop' && v.cameraEnabled),
    'the remote participant with its camera in the list',
  )
  assert.deepEqual([remote.userId, remote.name, remote.isLocal], ['u2', 'Second', false])
  assert.equal((await participants())[0].identity, 'client:device', 'the local entry has the room identity')
})

test('the microphone mutes and unmutes in the room', async () => {
  const micSid = Object.keys((await media.observed()).tracks)[0]
  for (const enabled of [false, true, false, true]) {
    const before = (await media.observed()).mutes.length
    assert.deepEqual(await invoke('call_set_mic', { enabled }), { ok: null })
    const seen = await serverSees((o) => o.mutes.length > before && o, `the microphone ${enabled ? 'on' : 'off'}`)
    assert.deepEqual(seen.mutes.at(-1), { sid: micSid, muted: !enabled })
    await waitFor(async () => (await participants())[0]?.micEnabled === enabled, `micEnabled ${enabled} in the page`)
  }
  const refused = await invoke('call_set_mic', { enabled: 'no' })
  assert.ok(refused.err, JSON.stringify(refused))
})

test('a remote participant leaving ends its tiles and leaves the list', async () => {
  await media.leave('u2:laptop')
  await waitFor(
    async () => !(await participants()).some((v) => v.identity === 'u2:laptop'),
    'the participant to leave the list',
  )
  const stoppedAt = await tilesStop(frames, 'u2:laptop')
  assert.ok(stoppedAt >= 5)
})

test('a screen picked through the portal is published and previewed on the page', async () => {
  const portal = await startMockPortal()
  try {
    const share = (enabled) => invoke('call_set_screen_share', { enabled, frames: channelArg(frames) })
    assert.deepEqual(await share(true), { ok: null })
    const seen = await serverSees(
      (o) => Object.values(o.tracks).some((t) => t.source === 'SCREEN_SHARE') && o.videoFrames > 5 && o,
      'the screen track and its frames',
    )
    const screen = Object.values(seen.tracks).find((t) => t.source === 'SCREEN_SHARE')
    assert.deepEqual([screen.type, screen.name, screen.layers], ['VIDEO', 'screen', 1])
    assert.deepEqual(
      portal.calls().map((c) => c.method),
      ['Get', 'CreateSession', 'SelectSources', 'Start', 'OpenPipeWireRemote'],
    )

    await waitFor(async () => (await tileCount(frames, '#screen')) >= 1, 'the local screen preview')
    const preview = jpegInfo((await tiles(frames))['#screen'].last)
    assert.deepEqual(preview, { width: 960, height: 540, baseline: true })
    await waitFor(async () => (await participants())[0]?.screenShareEnabled === true, 'screenShareEnabled in the page')

    assert.deepEqual(await share(false), { ok: null })
    await waitFor(async () => (await participants())[0]?.screenShareEnabled === false, 'the share off in the page')
    await tilesStop(frames, '#screen')
    await waitFor(async () => portal.calls('Close').length === 1, 'the portal session closed')
  } finally {
    // A share left running after a failure would keep its encoder busy through the later tests.
    await invoke('call_set_screen_share', { enabled: false, frames: channelArg(frames) }).catch(() => undefined)
    await portal.stop()
  }
})

test('the camera is published and its own pictures reach the page as the local tile', async () => {
  // The test build's camera plays a folder of pictures as an MJPG device would.
  const device = join(p.home.env.XDG_DATA_HOME, 'halvoren-test-cameras', 'video0')
  mkdirSync(device, { recursive: true })
  execFileSync('gst-launch-1.0', ['-q', 'videotestsrc', 'num-buffers=10', '!', 'video/x-raw,width=640,height=360',
    '!', 'jpegenc', '!', 'multifilesink', `location=${join(device, 'frame%02d.jpg')}`])
  const camera = (enabled) => invoke('call_set_camera', { enabled, frames: channelArg(frames) })
  const framesBefore = (await media.observed()).videoFrames

  assert.deepEqual(await camera(true), { ok: null })
  await waitFor(async () => (await tileCount(frames, '')) >= 5, 'the local camera tiles')
  const tile = jpegInfo((await tiles(frames))[''].last)
  assert.deepEqual([tile.width, tile.height], [640, 360], 'the camera\'s own pictures, unchanged')
  const seen = await serverSees(
    (o) => Object.values(o.tracks).some((t) => t.source === 'CAMERA') && o.videoFrames > framesBefore + 5 && o,
    'the camera track and its frames',
  )
  const track = Object.values(seen.tracks).find((t) => t.source === 'CAMERA')
  assert.deepEqual([track.type, track.name, track.layers], ['VIDEO', 'camera', 3])
  await waitFor(async () => (await participants())[0]?.cameraEnabled === true, 'cameraEnabled in the page')

  assert.deepEqual(await camera(false), { ok: null })
  await waitFor(async () => (await participants())[0]?.cameraEnabled === false, 'the camera off in the page')
  await tilesStop(frames, '')
})

test('closing the call leaves the room and nothing more of the leg reaches the page', async () => {
  await media.join('u3:phone', 'Third')
  await media.camera('u3:phone', { fps: 15, width: 640, height: 360 })
  await waitFor(async () => (await tileCount(frames, 'u3:phone')) >= 3, 'tiles of the second camera')
  assert.deepEqual(jpegInfo((await tiles(frames))['u3:phone'].last), { width: 640, height: 360, baseline: true })

  const statesBefore = (await states()).length
  assert.deepEqual(await invoke('call_close'), { ok: null })
  await serverSees((o) => o.clientLeft, 'the client leave')
  await tilesStop(frames, 'u3:phone')
  assert.deepEqual((await states()).slice(statesBefore), [], 'a closed leg sends no state')
  await media.leave('u3:phone')
})

test('a refused token fails the connect; the server ending the call tells the page disconnected', async () => {
  const refusedBefore = (await media.observed()).refused
  assert.deepEqual(await invoke('call_open_microphone'), { ok: null })
  const second = channelArg(await openFrames())
  const wrong = await invoke('call_connect', { url: media.url, token: 'not-the-token', frames: second })
  assert.deepEqual(wrong, { err: 'the media server refused the access token' })
  assert.ok((await media.observed()).refused > refusedBefore)

  const statesBefore = (await states()).length
  assert.deepEqual(await invoke('call_open_microphone'), { ok: null })
  assert.deepEqual(await invoke('call_connect', { url: media.url, token: media.token, frames: second }), { ok: null })
  await waitFor(async () => (await states()).slice(statesBefore).includes('connected'), 'connected again')
  assert.equal((await media.observed()).joins, 2)

  await media.kick()
  await waitFor(async () => (await states()).at(-1) === 'disconnected', 'the page told disconnected')
  assert.deepEqual((await states()).slice(statesBefore), ['connected', 'disconnected'])
  assert.deepEqual(await invoke('call_close'), { ok: null })
})
