// The app root in the real window against the local chat service: the rail and the team's name
// after sign-in, switching workspaces, both themes, and a desktop notification whose click brings
// the hidden window back on the message's channel.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { mainWindow, waitUntil, x } from '../lib/desktop.mjs'
import { startNotificationDaemon } from '../lib/notificationDaemon.mjs'
import { click, path, signIn } from '../lib/signInScreen.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const DARA = '+85512000002'

let service
let daemon
let program
let session
let me

before(async () => {
  daemon = await startNotificationDaemon()
  service = await startService()
  program = await startProgram()
  session = program.session
  mkdirSync(artifacts, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await session.execute('localStorage.setItem("theme", arguments[0]); location.reload()', theme)
    await session.waitFor(async () => (await session.execute('return document.documentElement.dataset.theme')) === theme && (await count('[data-testid="login-app-icon"]')) === 1, { what: `the ${theme} sign-in screen`, timeout: 20_000 })
    await new Promise((r) => setTimeout(r, 800))
    writeFileSync(resolve(artifacts, `sign-in-${theme}.png`), await session.screenshot())
  }
  me = await signIn(session, service)
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
  await daemon?.stop()
})

const attr = (css, name) => session.execute('return document.querySelector(arguments[0])?.getAttribute(arguments[1]) ?? null', css, name)
const count = (css) => session.execute('return document.querySelectorAll(arguments[0]).length', css)
const teamTitle = () => attr('[data-testid="rail-workspace"]', 'title')

async function signedInAs(phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verified = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verified.status, 200, JSON.stringify(verified.body))
  return verified.body.token
}

test('signing in lands on the root: the rail, the team name, the destinations and the placeholder', async () => {
  await session.waitFor(async () => (await teamTitle()) === 'Halvoren Demo', { what: 'the team name on the rail', timeout: 20_000 })
  assert.equal(await count('[data-testid="desktop-rail"]'), 1)
  assert.equal(await count('[data-testid="rail-workspace-caret"]'), 1, 'two teams: the tile switches')
  const items = await session.execute('return [...document.querySelectorAll("[data-testid=rail-item]")].map((e) => [e.dataset.path, e.getAttribute("aria-current")])')
  assert.deepEqual(items, [['/home', 'page'], ['/dm', null], ['/inbox', null], ['/board', null], ['/files', null], ['/account', null]])
  assert.match(await session.execute('return document.querySelector("[data-testid=desktop-main]").textContent'), /No conversation selected/)
})

test('the root in both themes, as screenshots', async () => {
  for (const theme of ['light', 'dark']) {
    await session.execute('localStorage.setItem("theme", arguments[0]); location.reload()', theme)
    await session.waitFor(async () => (await session.execute('return document.documentElement.dataset.theme')) === theme && (await teamTitle()) === 'Halvoren Demo', { what: `the ${theme} root`, timeout: 20_000 })
    await new Promise((r) => setTimeout(r, 800))
    writeFileSync(resolve(artifacts, `app-root-${theme}.png`), await session.screenshot())
  }
})

test('the workspace switcher moves to the other team and back', async () => {
  await click(session, 'rail-workspace')
  await session.waitFor(async () => (await count('[data-testid="workspace-row"]')) === 2, { what: 'the workspace rows' })
  await new Promise((r) => setTimeout(r, 600))
  writeFileSync(resolve(artifacts, 'workspace-switcher-dark.png'), await session.screenshot())
  const other = await attr('[data-testid="workspace-row"]:not([aria-current])', 'data-team-id')
  await session.click(await session.find(`[data-testid="workspace-row"][data-team-id="${other}"]`))
  await session.waitFor(async () => (await teamTitle()) === 'Side Project', { what: 'the other team on the rail' })
  assert.equal(await path(session), '/home')
  await session.waitFor(async () => (await count('[data-testid="workspace-row"]')) === 0, { what: 'the switcher to close' })
  await click(session, 'rail-workspace')
  await session.waitFor(async () => (await count('[data-testid="workspace-row"]')) === 2, { what: 'the workspace rows again' })
  await session.click(await session.find('[data-testid="workspace-row"]:not([aria-current])'))
  await session.waitFor(async () => (await teamTitle()) === 'Halvoren Demo', { what: 'the demo team back' })
  await session.waitFor(async () => (await count('[data-testid="workspace-row"]')) === 0, { what: 'the switcher to close again' })
})

test('a sound may start without a click in the page', async () => {
  // A refusal comes at once; a slow sound device on a busy machine only delays the playing.
  const outcome = await session.executeAsync(`const done = arguments[0]
    setTimeout(() => done('still starting'), 10000)
    new Audio("/sounds/ringtone.wav").play().then(() => done("played"), (e) => done(e.name))`)
  assert.notEqual(outcome, 'NotAllowedError')
})

test('a message while the window is hidden shows a notification; its click brings the window back on the channel', async () => {
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo')
  const dara = await signedInAs(DARA)
  const channels = (await serviceRequest(dara, 'GET', `/teams/${team.id}/channels`)).body
  const general = (channels.channels ?? channels).find((c) => c.name === 'general')
  const window = await mainWindow()
  await x('close', window)
  await waitUntil(async () => (await x('state', window)) === 'unmapped', 'the window to hide')

  const text = `Release notes are ready ${Date.now()}`
  const sent = await serviceRequest(dara, 'POST', `/teams/${team.id}/channels/${general.id}/messages`, { content: text })
  assert.equal(sent.status, 200, JSON.stringify(sent.body))
  const shown = await waitUntil(() => daemon.shown.find((n) => n.body.includes(text)), 'the desktop notification', 20_000)
  assert.equal(shown.body, `Dara: ${text}`)
  assert.ok(['general', 'New message'].includes(shown.summary), shown.summary)

  daemon.click(shown.id, 'e2e-activation-token')
  await waitUntil(async () => (await x('state', window)) === 'viewable', 'the window to come back')
  // The chat screen takes the message from the address, drops the query and shows the message.
  await session.waitFor(async () => (await session.execute('return location.pathname + location.search')) === `/chats/${general.id}`, { what: 'the message route', timeout: 15_000 })
  await session.waitFor(() => session.execute('return !!document.querySelector(`[data-message-id="${arguments[0]}"]`)', sent.body.id), { what: 'the message shown', timeout: 15_000 })
})

test('a click target with wrong keys or for a team the user left navigates safely', async () => {
  const emit = (payload) => session.executeAsync('const [payload, done] = arguments; window.__HALVOREN_INTERNALS__.invoke("plugin:event|emit", { event: "notification-clicked", payload }).then(() => setTimeout(() => done(location.pathname + location.search), 500), (e) => done(String(e)))', payload)
  const before = await session.execute('return location.pathname + location.search')
  assert.equal(await emit({ channelId: 42, teamId: ['x'], extra: true }), before, 'nothing to open')
  const channel = before.split('/')[2].split('?')[0]
  const routed = await emit({ teamId: 'not-a-team-of-mine', isDirect: false, channelId: channel, messageId: 'm-1' })
  assert.equal(routed, `/chats/${channel}?message=m-1`)
  assert.equal(await teamTitle(), 'Halvoren Demo')
})
