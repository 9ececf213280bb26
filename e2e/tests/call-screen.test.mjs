// The call screen in the real window, against the local chat service and the test media server on
// a private sound server, used as a person would: start a call from a channel; a scripted second
// participant joins with a camera and its tile paints; mute, camera and screen share reach the server;
// the participant leaves; hanging up ends the leg. Screenshots of one, two, four and seventeen
// participants, light and dark.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startCallWorld } from '../lib/callWorld.mjs'
import { callScreen, givePictureCamera } from '../lib/callScreen.mjs'
import { serviceRequest } from '../lib/chatService.mjs'
import { startMockPortal } from '../lib/mockPortal.mjs'
import { click, signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'call-screen')

let world
let media
let service
let p
let session

before(async () => {
  world = await startCallWorld()
  ;({ media, service, program: p, session } = world)
})

after(() => world?.stop())

const run = (script, ...args) => session.execute(script, ...args)
const waitFor = (fn, what, timeout = 20_000) => session.waitFor(fn, { what, timeout })
const serverSees = (ready, what) => waitFor(async () => ready(await media.observed()), `the server to see ${what}`)
const present = (testId) => run('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', testId)
const phase = () => run('return document.querySelector(\'[data-testid="call-overlay"]\')?.dataset.phase ?? null')
const tileIdentities = () => run('return [...document.querySelectorAll(\'[data-testid="call-tile"]\')].map((t) => t.dataset.identity)')
const go = (path) => run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', path)

// A digest of what a participant's canvas shows now; null while it has drawn nothing.
const canvasDigest = (identity) =>
  run(
    `const canvas = document.querySelector('[data-testid="call-tile"][data-identity="' + arguments[0] + '"] canvas');
     if (!canvas || !canvas.width) return null;
     const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
     let sum = 0;
     for (let i = 0; i < data.length; i += 97) sum = (sum * 31 + data[i]) % 1000000007;
     return canvas.width + 'x' + canvas.height + ':' + sum;`,
    identity,
  )

const { controlsHidden, mouse, centreOf, press } = callScreen(() => session)

async function shoot(name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await new Promise((r) => setTimeout(r, 600))
    if (await controlsHidden()) {
      await mouse([20, 300], [220, 300])
      await new Promise((r) => setTimeout(r, 400))
    }
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await run('document.documentElement.setAttribute("data-theme", "light")')
}

test('a call started from a channel shows the others painting, sends mute, camera and screen to the server, and ends', async () => {
  const { token } = await signIn(session, service)
  const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
  const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await go(`/chats/${general}`)
  await waitFor(() => present('chat-header-call'), 'the call button of the channel')
  await waitFor(() => run('return !document.querySelector(\'[data-testid="chat-header-call"]\').disabled'), 'calls enabled once online')

  await click(session, 'chat-header-call')
  await waitFor(async () => (await phase()) === 'active', 'the call to be active')
  await serverSees((o) => o.joins === 1 && o.audioPackets > 10, 'the page join and send audio')
  assert.deepEqual(await tileIdentities(), ['client:device'])
  await shoot('one')

  await media.join('u2:laptop', 'Second')
  await media.camera('u2:laptop', { fps: 15, width: 320, height: 180 })
  await waitFor(async () => (await tileIdentities()).includes('u2:laptop'), 'the second participant\'s tile')
  // The canvas stands at its default size until the first picture is drawn at the camera's.
  const first = await waitFor(async () => {
    const now = await canvasDigest('u2:laptop')
    return now?.startsWith('320x180:') && now
  }, 'the camera tile to paint at the camera\'s size')
  await waitFor(async () => {
    const now = await canvasDigest('u2:laptop')
    return now && now !== first
  }, 'the camera tile to keep painting')
  await shoot('two')

  // Left alone over pictures the controls fade away; a mouse move brings them back, and a control
  // pointed at names itself.
  await mouse([600, 200])
  await waitFor(controlsHidden, 'the controls to hide over pictures', 10_000)
  assert.equal(await run('return document.querySelector(\'[data-testid="call-chrome-bottom"]\').inert'), true)
  await mouse([620, 260], [700, 300])
  await waitFor(async () => !(await controlsHidden()), 'the controls back after a mouse move')
  await mouse(await centreOf('call-mute'))
  const tipShown = () => run('return getComputedStyle(document.querySelector(\'[data-testid="call-mute"] [data-testid="call-tooltip"]\')).opacity')
  await waitFor(async () => (await tipShown()) === '1', 'the tooltip of the microphone button')
  assert.equal(await run('return document.querySelector(\'[data-testid="call-mute"] [data-testid="call-tooltip"]\').textContent.trim()'), 'Mute')
  await shoot('tooltip')

  const mutesBefore = (await media.observed()).mutes.length
  await press('call-mute')
  const muted = await serverSees((o) => o.mutes.length > mutesBefore && o, 'the microphone muted')
  assert.equal(muted.mutes.at(-1).muted, true)
  assert.equal(await run('return document.querySelector(\'[data-testid="call-mute"]\').getAttribute("aria-pressed")'), 'true')

  givePictureCamera(p)
  await press('call-camera')
  await serverSees((o) => Object.values(o.tracks).some((t) => t.source === 'CAMERA') && o, 'the own camera published')
  await waitFor(() => canvasDigest('client:device'), 'the own camera tile to paint')

  const portal = await startMockPortal()
  try {
    await press('call-present')
    await serverSees((o) => Object.values(o.tracks).some((t) => t.source === 'SCREEN_SHARE') && o.videoFrames > 5, 'the screen track')
    await waitFor(() => present('call-own-presentation'), 'the note that the user presents')
    await shoot('presenting')
    await click(session, 'call-stop-presenting')
    await waitFor(async () => !(await present('call-own-presentation')), 'the presentation to end')
  } finally {
    await portal.stop()
  }

  // Somebody else presents: the presentation takes the stage with the strip beside it; full view gives
  // it the whole window and the document full screen; back (Escape) leaves full view.
  await media.screen('u2:laptop', { fps: 5, width: 640, height: 360 })
  await waitFor(() => present('call-presentation'), 'the remote presentation on stage')
  await waitFor(() => run('return document.querySelector(\'[data-testid="call-presenting"]\')?.textContent.trim()'), 'who presents')
  assert.equal(await run('return document.querySelector(\'[data-testid="call-presenting"]\').textContent.trim()'), 'Second is presenting')
  assert.equal(await run('return document.querySelectorAll(\'[data-testid="call-strip-tile"]\').length'), 2)
  await shoot('remote-presenting')
  await press('call-full-view')
  await waitFor(async () => !(await present('call-strip')), 'full view without the strip')
  await waitFor(() => run('return !!document.fullscreenElement'), 'the document in full screen')
  await session.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }])
  await waitFor(() => present('call-strip'), 'full view left on Escape')
  await waitFor(async () => !(await run('return !!document.fullscreenElement')), 'full screen left with it')
  assert.equal(await phase(), 'active', 'the call stays up')
  // Its presentation ends with it; back with the camera alone.
  await media.leave('u2:laptop')
  await media.join('u2:laptop', 'Second')
  await media.camera('u2:laptop', { fps: 15, width: 320, height: 180 })
  await waitFor(async () => !(await present('call-presentation')), 'the presentation to leave the stage')

  for (const n of [3, 4]) await media.join(`u${n}:phone`, `Member${n}`)
  await waitFor(async () => (await tileIdentities()).length === 4, 'four tiles')
  assert.equal(await run('return document.querySelector(\'[data-testid="call-grid"]\').dataset.columns'), '2')
  await shoot('four')
  for (let n = 5; n <= 17; n++) await media.join(`u${n}:phone`, `Member${n}`)
  await waitFor(async () => (await tileIdentities()).length === 17, 'seventeen tiles')
  assert.equal(await run('return document.querySelector(\'[data-testid="call-grid"]\').dataset.columns'), '4')
  await shoot('seventeen')
  for (let n = 3; n <= 17; n++) await media.leave(`u${n}:phone`)

  await media.leave('u2:laptop')
  await waitFor(async () => !(await tileIdentities()).includes('u2:laptop'), 'the participant to leave the screen')

  await press('call-end')
  await waitFor(async () => !(await present('call-overlay')), 'the call screen to close')
  await serverSees((o) => o.clientLeft, 'the client leave')
})
