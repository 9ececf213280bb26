// No message is lost through a bad network or a hard crash. In the real window, against the local
// chat service behind a TCP proxy the test steers, a person types in #general and presses Enter:
// - while the connection stalls and is then reset (one flow, or the whole route), or is half-closed;
// - on a stalled connection, and the program is killed 0 to 800 ms later;
// - while the service is down, and the program with its web processes is killed 0 to 200 ms later.
// Every message is stored by the service once, in the order written, and shown once after a relaunch.
// Prints the time from a stall to the messages stored, and from a relaunch to the outbox drained.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { randomBytes } from 'node:crypto'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'
import { startTcpProxy } from '../lib/tcpProxy.mjs'
import { killProgram } from '../lib/processTree.mjs'

const ENTER = '\uE007'
const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'delivery')
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor((list.length - 1) / 2)]
/** Per relaunch with the service up: ms to #general shown (the floor), and to the outbox drained. */
const relaunches = []
/** Relaunches while the service was down: ms from its return to the outbox drained. */
const resumeToDrained = []

/** One person's window behind the proxy, with its home kept across crashes. */
async function openWindow() {
  const service = await startService()
  const proxy = await startTcpProxy(service.url)
  const home = freshHome()
  const w = { service, proxy, home, program: null, signedIn: null, team: null, general: null }
  w.program = await startProgram({ home, service: proxy })
  w.signedIn = await signIn(w.program.session, service)
  const { token } = w.signedIn
  w.team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
  w.general = (await serviceRequest(token, 'GET', `/teams/${w.team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await showGeneral(w)
  return w
}

const run = (w, script, ...args) => w.program.session.execute(script, ...args)

/** Starts the chat for the team, as the app root does, and opens #general by its address. */
async function showGeneral(w) {
  const { session } = w.program
  // A relaunch lands on the home address first; an address pushed earlier would be replaced.
  await session.waitFor(() => run(w, 'return location.pathname === "/home"'), { what: 'the home address', timeout: 30_000 })
  await session.waitFor(() => run(w, 'return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks', timeout: 30_000 })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', w.team, w.general)
  await run(w, 'history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${w.general}`)
  await session.waitFor(() => run(w, 'return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 30_000 })
}

const socketIs = (w, status) => run(w, 'return window.halvorenTestSession.socketStatus() === arguments[0]', status)
const waitOnline = (w) => w.program.session.waitFor(() => socketIs(w, 'online'), { what: 'the socket online', timeout: 60_000 })
const outboxSize = async (w) => (await w.program.session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestSession.outbox(arguments[0]).then((items) => done(items.length), () => done(-1))', w.team))

/** Types a text in the composer and presses Enter; answers when the window has taken the key. */
async function write(w, text) {
  const field = await w.program.session.find('[data-testid="composer-field"]')
  await w.program.session.sendKeys(field, text)
  await w.program.session.sendKeys(field, ENTER)
}

/** The texts of this run stored by the service, in its order. */
async function storedTexts(w, prefix) {
  const { body } = await serviceRequest(w.signedIn.token, 'GET', `/teams/${w.team}/channels/${w.general}/messages?limit=100`)
  return [...body.messages].sort((a, b) => a.seq - b.seq).map((m) => m.content).filter((c) => c.startsWith(prefix))
}

/**
 * `whileShown` runs once #general shows, before the outbox is awaited; when it brings the service
 * back it answers the time it did.
 */
async function relaunch(w, whileShown = async () => {}) {
  await w.program.stop()
  const started = Date.now()
  w.program = await startProgram({ home: w.home, service: w.proxy })
  await showGeneral(w)
  const shown = Date.now() - started
  const resumed = await whileShown()
  await w.program.session.waitFor(async () => (await outboxSize(w)) === 0, { what: 'the outbox drained', timeout: 90_000, interval: 25 })
  if (resumed) resumeToDrained.push(Date.now() - resumed)
  else relaunches.push({ shown, drained: Date.now() - started })
}

/** Every text stored once, in order, and shown once as sent in the window. */
async function expectDelivered(w, prefix, texts) {
  await w.program.session.waitFor(async () => (await storedTexts(w, prefix)).length >= texts.length, { what: `${texts.length} texts stored`, timeout: 90_000 })
  // Give a late flush the chance to store one twice.
  await sleep(1500)
  assert.deepEqual(await storedTexts(w, prefix), texts, 'stored once each, in the order written')
  const rows = () => run(w, `return [...document.querySelectorAll('[data-message-id]')]
    .map((r) => ({ id: r.dataset.messageId, text: r.textContent }))
    .filter((r) => r.text.includes(arguments[0]))`, prefix)
  await w.program.session.waitFor(async () => {
    const shown = await rows()
    return shown.length === texts.length && shown.every((r) => !r.id.startsWith('local-'))
  }, { what: 'every text shown once as sent', timeout: 30_000 })
  const shown = await rows()
  assert.deepEqual(texts.map((t) => shown.filter((r) => r.text.includes(t)).length), texts.map(() => 1))
}

async function shoot(w, name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await run(w, 'document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await sleep(600)
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await w.program.session.screenshot())
  }
  await run(w, 'document.documentElement.setAttribute("data-theme", "light")')
}

async function closeWindow(w) {
  await w?.program?.stop?.()
  await w?.proxy?.stop()
  w?.home.remove()
  await w?.service.stop()
}

test('a connection that stalls and is then reset loses nothing', async () => {
  let w
  const stallToStored = []
  try {
    w = await openWindow()
    for (const { stallMs, route } of [
      { stallMs: 2000, route: false },
      { stallMs: 9000, route: false },
      { stallMs: 8000, route: true },
    ]) {
      await waitOnline(w)
      const prefix = `stall ${randomBytes(3).toString('hex')}`
      const texts = [1, 2, 3].map((n) => `${prefix} #${n}`)
      const stalledAt = Date.now()
      w.proxy.stall({ route })
      let firstEnter = null
      for (const text of texts) {
        await write(w, text)
        firstEnter ??= Date.now()
      }
      // Typing through the driver takes seconds of its own: the stall lasts this long after the last Enter.
      const resetAt = Date.now() + stallMs
      let stored = null
      while (Date.now() < resetAt && !stored) {
        if ((await storedTexts(w, prefix)).length >= texts.length) stored = Date.now()
        else await sleep(100)
      }
      if (!stored) w.proxy.reset()
      await w.program.session.waitFor(async () => (await storedTexts(w, prefix)).length >= texts.length, { what: 'the texts stored', timeout: 60_000, interval: 100 })
      stored ??= Date.now()
      stallToStored.push({ stallMs, route, fromStall: stored - stalledAt, fromEnter: stored - firstEnter, beforeReset: stored < resetAt })
      await expectDelivered(w, prefix, texts)
    }
    await relaunch(w)
    for (const s of stallToStored) {
      console.log(`stall of ${s.stallMs} ms after the last Enter${s.route ? ' (whole route)' : ''}: stored ${s.fromStall} ms after the stall began,` +
        ` ${s.fromEnter} ms after the first Enter, ${s.beforeReset ? 'before' : 'after'} the reset`)
    }
  } finally {
    await closeWindow(w)
  }
})

test('a connection half-closed under the program loses nothing', async () => {
  let w
  try {
    w = await openWindow()
    await waitOnline(w)
    const prefix = `half ${randomBytes(3).toString('hex')}`
    w.proxy.halfClose()
    await write(w, `${prefix} #1`)
    await write(w, `${prefix} #2`)
    await expectDelivered(w, prefix, [`${prefix} #1`, `${prefix} #2`])
  } finally {
    await closeWindow(w)
  }
})

test('a program killed 0 to 800 ms after Enter on a stalled connection loses nothing', async () => {
  let w
  try {
    w = await openWindow()
    for (const afterMs of [0, 200, 800]) {
      await waitOnline(w)
      const prefix = `killed ${afterMs} ${randomBytes(3).toString('hex')}`
      w.proxy.stall()
      await write(w, `${prefix} #1`)
      await sleep(afterMs)
      killProgram()
      // What the stalled connection held dies with it.
      w.proxy.reset()
      await relaunch(w)
      await expectDelivered(w, prefix, [`${prefix} #1`])
    }
  } finally {
    await closeWindow(w)
  }
})

test('the whole process tree killed 0 to 200 ms after Enter while the service is down loses nothing', async () => {
  let w
  try {
    w = await openWindow()
    for (const afterMs of [0, 50, 200]) {
      await waitOnline(w)
      const prefix = `down ${afterMs} ${randomBytes(3).toString('hex')}`
      await w.service.pause()
      await w.program.session.waitFor(async () => !(await socketIs(w, 'online')), { what: 'the socket down', timeout: 30_000 })
      await write(w, `${prefix} #1`)
      await sleep(afterMs)
      killProgram({ tree: true })
      await relaunch(w, async () => {
        // Still down: the message is back from the outbox as a pending row.
        await w.program.session.waitFor(() => run(w, `return [...document.querySelectorAll('[data-message-id^="local-"]')]
          .some((r) => r.textContent.includes(arguments[0]))`, prefix), { what: 'the pending row back', timeout: 30_000 })
        if (afterMs === 0) await shoot(w, 'restored-pending')
        await w.service.resume()
        return Date.now()
      })
      await expectDelivered(w, prefix, [`${prefix} #1`])
    }
  } finally {
    await closeWindow(w)
    if (relaunches.length) {
      const drained = relaunches.map((r) => r.drained)
      const shown = relaunches.map((r) => r.shown)
      console.log(`relaunch to outbox drained over ${relaunches.length} relaunches: median ${median(drained)} ms, max ${Math.max(...drained)} ms;` +
        ` floor (relaunch to #general shown): median ${median(shown)} ms; ratio of medians ${(median(drained) / median(shown)).toFixed(2)}`)
    }
    if (resumeToDrained.length) {
      console.log(`service back to outbox drained over ${resumeToDrained.length} relaunches: median ${median(resumeToDrained)} ms, max ${Math.max(...resumeToDrained)} ms`)
    }
  }
})
