// A mention in another channel while the window is hidden: the desktop notification's click brings
// the window back on that channel with the message in view above the composer, the channel read in
// the sidebar, on the rail and on the service, and the channel left before still drawn when the user
// goes back to it.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { mainWindow, waitUntil, x } from '../lib/desktop.mjs'
import { startNotificationDaemon } from '../lib/notificationDaemon.mjs'
import { signIn } from '../lib/signInScreen.mjs'
import { signInMember } from '../lib/teamMember.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'notification-click')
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
  me = await signIn(session, service)
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
  await daemon?.stop()
})

const run = (script, ...args) => session.execute(script, ...args)

// What the list shows between the header and the composer: how much of that view its rows cover,
// the blank below the lowest row, and where the given message sits in it.
const VIEW = `
  const scroller = document.querySelector('[data-testid="message-scroller"]')
  if (!scroller) return null
  const box = scroller.getBoundingClientRect()
  const top = box.top + (parseFloat(scroller.style.getPropertyValue('--chrome-top')) || 0)
  const bottom = box.bottom - (parseFloat(scroller.style.getPropertyValue('--chrome-bottom')) || 0)
  const spans = [...scroller.querySelectorAll('[data-row-id]')]
    .map((row) => row.getBoundingClientRect())
    .filter((r) => r.height > 0 && r.bottom > top && r.top < bottom)
    .map((r) => [Math.max(r.top, top), Math.min(r.bottom, bottom)])
    .sort((a, b) => a[0] - b[0])
  let covered = 0
  let reach = top
  for (const [from, to] of spans) if (to > reach) { covered += to - Math.max(from, reach); reach = to }
  const message = arguments[0] && document.querySelector('[data-message-id="' + arguments[0] + '"]')?.getBoundingClientRect()
  return {
    view: Math.round(bottom - top),
    covered: Math.round(covered),
    blankBelow: Math.round(bottom - reach),
    message: message ? { top: Math.round(message.top - top), bottom: Math.round(bottom - message.bottom) } : null,
  }`
const view = (messageId = '') => run(VIEW, messageId)

const badges = () =>
  run(`const badge = (path) => document.querySelector('[data-testid="rail-item"][data-path="' + path + '"] [data-testid="unread-badge"]')?.textContent.trim() ?? ''
    return { home: badge('/home'), inbox: Number(badge('/inbox') || 0) }`)

const rowMarks = (channel) =>
  run(`const row = document.querySelector('[data-testid="channel-row"][data-channel-id="' + arguments[0] + '"]')
    return row ? { mention: !!row.querySelector('[data-testid="channel-row-mentions"]'), unread: row.querySelector('[data-testid="channel-row-unread"]')?.textContent.trim() ?? '' } : null`, channel)

/** Waits until the list's view passes `ok`; a timeout names the last view read. */
async function viewWhere(ok, what, messageId = '') {
  let last = null
  try {
    await session.waitFor(async () => ok((last = await view(messageId))), { what, timeout: 15_000 })
  } catch (error) {
    throw new Error(`${error.message}; the last view: ${JSON.stringify(last)}`)
  }
  return last
}

const drawnToEnd = (shown) => !!shown && shown.covered > 0.9 * shown.view && shown.blankBelow < 48

async function openChannel(channel) {
  await session.click(await session.find(`[data-testid="channel-row"][data-channel-id="${channel.id}"]`))
  const heading = () => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim()')
  await session.waitFor(async () => (await heading()) === channel.name, { what: `the ${channel.name} channel`, timeout: 20_000 })
  await viewWhere(drawnToEnd, `${channel.name} drawn to its end`)
}

async function shoot(name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await new Promise((r) => setTimeout(r, 600))
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await run('document.documentElement.setAttribute("data-theme", "light")')
}

test('a mention clicked in a desktop notification while the window was hidden opens as a visible window would', async () => {
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo')
  const rooms = (await serviceRequest(me.token, 'GET', `/teams/${team.id}/channels`)).body.channels
  const general = rooms.find((c) => c.name === 'general')
  const design = rooms.find((c) => c.name === 'design')

  // The user has read design, and reads general to its end.
  await openChannel(design)
  await openChannel(general)
  // Whatever else is unread stays so; only the mention below comes and goes.
  await new Promise((r) => setTimeout(r, 2000))
  const before = await badges()
  assert.deepEqual(await rowMarks(design.id), { mention: false, unread: '' }, 'design starts read')

  const window = await mainWindow()
  await x('close', window)
  await waitUntil(async () => (await x('state', window)) === 'unmapped', 'the window to hide')

  // Away for more than a minute, as a person is: coming back then reloads the channel list too.
  await new Promise((r) => setTimeout(r, 62_000))
  const dara = await signInMember(service, DARA)
  const text = `@Sokha the new onboarding mock-ups are up ${Date.now()}`
  const sent = await serviceRequest(dara.token, 'POST', `/teams/${team.id}/channels/${design.id}/messages`, {
    content: text,
    mentions: [{ kind: 'user', user_id: me.user.id, start_offset: 0, length: 6 }],
  })
  assert.equal(sent.status, 200, JSON.stringify(sent.body))
  const shown = await waitUntil(() => daemon.shown.find((n) => n.body.includes(text)), 'the desktop notification', 20_000)
  // The rail counts the mention while the window is away.
  await session.waitFor(async () => (await badges()).inbox === before.inbox + 1, { what: 'the mention counted', timeout: 10_000 })

  daemon.click(shown.id, 'e2e-activation-token')
  await waitUntil(async () => (await x('state', window)) === 'viewable', 'the window to come back')
  await session.waitFor(async () => (await run('return location.pathname + location.search')) === `/chats/${design.id}`, { what: 'the design channel', timeout: 15_000 })

  // The message is in view above the composer, with the newest rows reaching down to it.
  const inView = (shown) => drawnToEnd(shown) && !!shown.message && shown.message.top >= -1 && shown.message.bottom >= -1
  await viewWhere(inView, 'the message in view above the composer, the rows down to it', sent.body.id)

  // Read here, on the rail, and on the service; still read once the foreground refresh has landed.
  const mine = async () => (await serviceRequest(me.token, 'GET', `/teams/${team.id}/channels`)).body.channels.find((c) => c.id === design.id)
  await waitUntil(async () => (await mine()).last_read_seq >= sent.body.seq, 'the service to hold the channel read', 15_000)
  await new Promise((r) => setTimeout(r, 3000))
  assert.equal((await mine()).unread_mentions, 0)
  assert.deepEqual(await rowMarks(design.id), { mention: false, unread: '' }, 'no @ and no count on design')
  const settled = await badges()
  assert.equal(settled.inbox, before.inbox, 'the inbox badge is back where it was')
  assert.equal(settled.home, before.home, 'the home badge is back where it was')
  await shoot('opened-from-notification')

  // Back to the channel left before: drawn at once, down to its end.
  await openChannel(general)
})
