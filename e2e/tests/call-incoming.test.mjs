// A direct call from another member while the window is hidden: the desktop notification shows the
// caller, the window comes back ringing, accepting joins the media room and the caller's device sees
// it; after the call its row in the conversation offers "Call back", which calls the member again.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startCallWorld } from '../lib/callWorld.mjs'
import { callScreen, givePictureCamera } from '../lib/callScreen.mjs'
import { serviceRequest } from '../lib/chatService.mjs'
import { mainWindow, waitUntil, x } from '../lib/desktop.mjs'
import { startNotificationDaemon } from '../lib/notificationDaemon.mjs'
import { click, signIn } from '../lib/signInScreen.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'call-incoming')
const DARA = '+85512000002'

let daemon
let world
let media
let service
let session

before(async () => {
  daemon = await startNotificationDaemon()
  world = await startCallWorld()
  ;({ media, service, session } = world)
  givePictureCamera(world.program)
})

after(async () => {
  await world?.stop()
  await daemon?.stop()
})

const run = (script, ...args) => session.execute(script, ...args)
const waitFor = (fn, what, timeout = 20_000) => session.waitFor(fn, { what, timeout })
const present = (testId) => run('return !!document.querySelector(`[data-testid="${arguments[0]}"]`)', testId)
const shownText = (testId) => run('return document.querySelector(`[data-testid="${arguments[0]}"]`)?.textContent.trim() ?? null', testId)
const phase = () => run('return document.querySelector(\'[data-testid="call-overlay"]\')?.dataset.phase ?? null')
const go = (path) => run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', path)
const { mouse, centreOf, press } = callScreen(() => session)
const mainIdentity = () => run('return document.querySelector(\'[data-testid="call-tile"]:not([data-testid="call-self-view"])\')?.dataset.identity ?? null')
const frameOf = (socket, type, since = 0) => socket.frames.slice(since).find((f) => f.type === type)

async function shoot(name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await new Promise((r) => setTimeout(r, 600))
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await run('document.documentElement.setAttribute("data-theme", "light")')
}

test('a call rings on a hidden window, is accepted, and its row in the conversation calls back', async () => {
  const me = await signIn(session, service)
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams[0].id
  const dara = await signInMember(service, DARA)
  const daraName = dara.user.display_name
  const dm = (await serviceRequest(dara.token, 'POST', `/teams/${team}/dms`, { user_id: me.user.id })).body.channel
  const daraSocket = await openTeamSocket(service, dara.token, team)
  try {
    // The user has the conversation open, and the page is online, before the window goes away.
    await go(`/dm/${dm.id}`)
    await waitFor(() => present('chat-header-heading'), 'the conversation with the member')
    await waitFor(() => run('return !document.querySelector(\'[data-testid="chat-header-call"]\')?.disabled'), 'calls enabled once online')
    const window = await mainWindow()
    await x('close', window)
    await waitUntil(async () => (await x('state', window)) === 'unmapped', 'the window to hide')

    const placed = await serviceRequest(dara.token, 'POST', `/teams/${team}/calls`, { channel_id: dm.id, kind: 'audio', device_id: 'dara-phone' })
    assert.equal(placed.status, 200, JSON.stringify(placed.body))
    const callId = placed.body.call.id

    const note = await waitUntil(() => daemon.shown.find((n) => n.summary === daraName || n.title === daraName), 'the incoming-call notification', 20_000)
    assert.equal(note.body, 'Incoming audio call')
    await waitUntil(async () => (await x('state', window)) === 'viewable', 'the ringing call to bring the window back')
    await waitFor(async () => (await phase()) === 'incoming', 'the call screen ringing')
    assert.equal(await shownText('call-status'), 'Incoming audio call')
    assert.equal(await shownText('call-title'), daraName)
    assert.ok(await present('call-ring-pulse'), 'the avatar pulses while ringing')
    // The caller hears that the callee's device rings.
    await waitUntil(() => frameOf(daraSocket, 'call_ringing'), 'the caller told the device rings')
    await shoot('ringing')

    const framesBefore = daraSocket.frames.length
    await click(session, 'call-accept')
    const accepted = await waitUntil(() => frameOf(daraSocket, 'call_accepted', framesBefore), 'the caller told of the answer')
    assert.equal(accepted.payload.call_id, callId)
    await waitFor(async () => (await media.observed()).joins === 1, 'the page in the media room')
    // The caller's device joins the room too; with both there the call is on.
    await media.join(`${dara.user.id}:dara-phone`, daraName)
    await waitFor(async () => (await phase()) === 'active', 'the call to be active')
    await waitFor(async () => /^\d+:\d\d$/.test((await shownText('call-status')) ?? ''), 'the call time on the screen')

    // Both cameras on: the member fills the window and the user's own camera sits in the top-right
    // corner; dragged down-left it settles in the bottom-left corner; a click swaps the two.
    const daraDevice = `${dara.user.id}:dara-phone`
    await media.camera(daraDevice, { fps: 15, width: 320, height: 180 })
    await waitFor(async () => (await mainIdentity()) === daraDevice, 'the member\'s camera filling the window')
    await press('call-camera')
    await waitFor(() => present('call-self-view'), 'the own camera in its corner')
    assert.equal(await run('return document.querySelector(\'[data-testid="call-self-view"]\').dataset.corner'), 'top-right')
    const [sx, sy] = await centreOf('call-self-view')
    await session.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x: sx, y: sy, duration: 0 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', x: sx - 300, y: sy + 200, duration: 150 },
          { type: 'pointerMove', x: 150, y: 600, duration: 150 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ])
    await waitFor(() => run('return document.querySelector(\'[data-testid="call-self-view"]\').dataset.corner === "bottom-left"'), 'the self-view in the bottom-left corner')
    assert.equal(await mainIdentity(), daraDevice, 'a drag does not swap')
    await shoot('both-cameras')
    await mouse(await centreOf('call-self-view'))
    await click(session, 'call-self-view')
    await waitFor(async () => (await mainIdentity()) !== daraDevice, 'the views swapped')

    await press('call-end')
    await waitFor(async () => !(await present('call-overlay')), 'the call screen to close')
    await waitFor(async () => (await media.observed()).clientLeft, 'the page to leave the media room')
    await media.leave(`${dara.user.id}:dara-phone`)
    const ended = (await serviceRequest(dara.token, 'GET', `/teams/${team}/calls/active`)).body.call
    assert.equal(ended, null, 'the call is over on the service')

    // The conversation's row of the call offers to call back; that places a new call to the same member.
    const listed = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${dm.id}/messages`)).body.messages
    const logged = listed.find((m) => m.kind === 'call' && m.call?.id === callId)
    assert.ok(logged, 'the call has its message in the conversation')
    const row = `[data-row-id="${logged.id}"] [data-testid="call-log"]`
    await waitFor(() => run('return !!document.querySelector(arguments[0])?.querySelector(\'[data-testid="call-back"]\')', row), 'the call row with "Call back"')
    assert.match(await run('return document.querySelector(arguments[0]).textContent', row), /Call · 0:\d\d · \d{1,2}:\d\d [AP]M/)
    assert.equal(await run('return document.querySelector(arguments[0]).querySelector(\'[data-testid="call-back"]\').textContent.trim()', row), 'Call back')
    await shoot('call-row')
    const before = daraSocket.frames.length
    await session.click(await session.find(`${row} [data-testid="call-back"]`))
    const incoming = await waitUntil(() => frameOf(daraSocket, 'call_incoming', before), 'the member called back')
    assert.equal(incoming.payload.call.caller_id, me.user.id)
    assert.equal(incoming.payload.call.channel_id, dm.id)
    assert.equal(incoming.payload.call.kind, 'audio')
    assert.equal(await phase(), 'outgoing')
    await waitFor(async () => (await shownText('call-status')) === 'Calling…' || (await shownText('call-status')) === 'Ringing…', 'the outgoing status')

    await click(session, 'call-end')
    await waitFor(async () => !(await present('call-overlay')), 'the call screen to close')
    const gone = await serviceRequest(me.token, 'GET', `/teams/${team}/calls/active`)
    assert.equal(gone.body.call, null, 'the unanswered call is cancelled on the service')
  } finally {
    daraSocket.close()
  }
})
