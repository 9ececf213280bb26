// The message menu and the thread view in the real window against the local chat service, used as
// a person would: open the menu on a message, react, pin, reply in a thread and delete; a second
// member, signed in over the socket, sees each change live and answers in the thread.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { createRequire } from 'node:module'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const WebSocket = createRequire(resolve(import.meta.dirname, '../../service/package.json'))('ws')
const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'thread-actions')
const DARA = '+85512000002'
const ENTER = '\uE007'

let service
let program
let session
let team
let general
let dara
let daraSocket
let myToken

/** A socket client that keeps every frame it receives. */
function openSocket(port, teamId, token) {
  const frames = []
  const ws = new WebSocket(`ws://127.0.0.1:${port}/ws/team/${teamId}?token=${encodeURIComponent(token)}`)
  ws.on('message', (data) => frames.push(JSON.parse(String(data))))
  return new Promise((resolveOpen, reject) => {
    ws.once('open', () => resolveOpen({ ws, frames, send: (f) => ws.send(JSON.stringify(f)) }))
    ws.once('error', reject)
  })
}

async function tokenOf(phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verify.status, 200, JSON.stringify(verify.body))
  return verify.body
}

const js = (script, ...args) => session.execute(script, ...args)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const frameSeen = (what, match, timeout = 15_000) => session.waitFor(() => daraSocket.frames.find(match), { what, timeout })

async function shoot(name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await pause(500)
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await js('document.documentElement.setAttribute("data-theme", "light")')
}

/** A right-click on the message's bubble, where a person would press. */
async function openMenu(id) {
  await session.waitFor(() => js('return !document.querySelector(\'[data-testid="message-menu"]\')'), { what: 'the last menu gone' })
  await js(`const bubble = document.querySelector('[data-message-id="' + arguments[0] + '"] [data-testid="message-bubble"]')
    bubble.scrollIntoView({ block: 'center' })
    const r = bubble.getBoundingClientRect()
    bubble.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 2, detail: 1 }))`, id)
  await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="message-menu"] [role="menu"]\')'), { what: 'the message menu' })
  await pause(250)
}

async function clickIn(css) {
  await session.click(await session.find(css))
}

async function send(text) {
  const field = await session.find('[data-testid="composer-field"]')
  await session.sendKeys(field, text)
  await session.sendKeys(field, ENTER)
  const frame = await frameSeen(`"${text}" at the other member`, (f) => f.type === 'new_message' && f.payload.content === text)
  return frame.payload
}

/** Dara reads an own message; its tick turns to read and, clicked, names who read it. */
async function readersFromTick(id, shots) {
  assert.equal((await serviceRequest(dara.token, 'POST', `/teams/${team}/channels/${general}/messages/${id}/read`)).status < 300, true)
  const tick = `[data-message-id="${id}"] [data-testid="message-status"]`
  await session.waitFor(() => js('return document.querySelector(arguments[0])?.getAttribute("aria-label") === "Read"', tick), { what: 'the read tick' })
  await session.waitFor(() => js('return !document.querySelector(\'[data-testid="message-menu"]\')'), { what: 'no menu open' })
  await clickIn(tick)
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="message-menu"] [data-view]\')?.dataset.view === "readers"'), { what: 'the readers view' })
  const readers = await js('return [...document.querySelectorAll(\'[data-testid="menu-reader"]\')].map((e) => e.textContent.trim())')
  assert.equal(readers.length, 1)
  assert.match(readers[0], /Dara/)
  await pause(250)
  if (shots) await shoot(shots)
  await session.sendKeys(await session.find('[data-testid="message-menu"] [role="menu"] button'), '\uE00C')
  await session.waitFor(() => js('return !document.querySelector(\'[data-testid="message-menu"]\')'), { what: 'the readers closed' })
}

const menuItems = () => js('return [...document.querySelectorAll(\'[data-testid="message-menu"] [data-testid^="menu-"]\')].map((e) => e.dataset.testid)')

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  const { token } = await signIn(session, service)
  myToken = token
  team = (await serviceRequest(token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  dara = await tokenOf(DARA)
  daraSocket = await openSocket(new URL(service.url).port, team, dara.token)
  await session.waitFor(() => js('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 20_000 })
})

after(async () => {
  daraSocket?.ws.close()
  await program?.stop?.()
  await service?.stop()
})

test('react, pin and reply in a thread: the other member sees each live, and the counts agree on both sides', async () => {
  const root = await send('Plan for Friday: demo at 10')
  await session.waitFor(() => js('return !!document.querySelector(\'[data-message-id="\' + arguments[0] + \'"]\')', root.id), { what: 'the sent row under its service id' })

  await openMenu(root.id)
  assert.deepEqual(await menuItems(), ['menu-reply', 'menu-open-thread', 'menu-copy', 'menu-pin', 'menu-add-to-board', 'menu-delete'])
  assert.equal(await js('return document.querySelectorAll(\'[data-testid="quick-reaction"]\').length'), 6)
  await shoot('menu')

  await clickIn('[data-testid="quick-reaction"][data-emoji="👍"]')
  await frameSeen('the reaction at the other member', (f) => f.type === 'message_reactions' && f.payload.message_id === root.id && f.payload.reactions.some((r) => r.emoji === '👍'))
  await session.waitFor(() => js('return document.querySelector(\'[data-message-id="\' + arguments[0] + \'"] [data-testid="reaction-chip"]\')?.textContent.includes("👍")', root.id), { what: 'the reaction chip' })

  await openMenu(root.id)
  await clickIn('[data-testid="more-reactions"]')
  await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="emoji-picker-sheet"]\')'), { what: 'the emoji sheet' })
  await pause(300)
  await shoot('emoji-picker')
  await clickIn('[data-testid="emoji-cell"][data-emoji="🎉"]')
  await frameSeen('the changed reaction', (f) => f.type === 'message_reactions' && f.payload.message_id === root.id && f.payload.reactions.some((r) => r.emoji === '🎉') && !f.payload.reactions.some((r) => r.emoji === '👍'))

  await openMenu(root.id)
  assert.equal(await js('return document.querySelector(\'[data-testid="menu-pin"]\').textContent.trim()'), 'Pin')
  await clickIn('[data-testid="menu-pin"]')
  await frameSeen('the pin at the other member', (f) => f.type === 'message_pinned' && f.payload.pinned.some((m) => m.message_id === root.id))

  await openMenu(root.id)
  assert.equal(await js('return document.querySelector(\'[data-testid="menu-open-thread"]\').textContent.trim()'), 'Reply in thread')
  await clickIn('[data-testid="menu-open-thread"]')
  await session.waitFor(() => js('return location.pathname === arguments[0] && new URLSearchParams(location.search).get("channel") === arguments[1]', `/chat/thread/${root.id}`, general), { what: 'the thread address' })
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-root-card"]\')?.textContent.includes("Plan for Friday")'), { what: 'the root card' })
  assert.equal(await js('return document.querySelector(\'[data-testid="connection-bar"]\')'), null, 'no connection pill while online')

  const mine = await send("I'll bring the slides")
  assert.equal(mine.thread_root_id, root.id)
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-reply-count"]\')?.textContent.trim() === "1 Reply"'), { what: 'one reply counted' })
  await readersFromTick(mine.id, 'thread-readers')

  daraSocket.send({ type: 'send_message', payload: { channel_id: general, content: 'Count me in', temp_id: 'dara-reply-1', reply_to_id: root.id } })
  await session.waitFor(() => js('return [...document.querySelectorAll(\'[data-testid="thread-view"] [data-testid="message-text"]\')].some((e) => e.textContent.includes("Count me in"))'), { what: "Dara's reply in the thread" })
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-reply-count"]\')?.textContent.trim() === "2 Replies"'), { what: 'two replies counted' })
  await shoot('thread')

  // Read where it shows: the channel the thread belongs to gains no unread count for it.
  const generalRow = `[data-testid="channel-row"][data-channel-id="${general}"]`
  assert.equal(await js('return !!document.querySelector(arguments[0])', generalRow), true, 'the channel list beside the thread')
  await pause(2000)
  assert.equal(await js('return document.querySelector(arguments[0])?.textContent.trim() ?? null', `${generalRow} [data-testid="channel-row-unread"]`), null)

  // The reply was on screen: the read marker marks it read for the user.
  const daraReply = daraSocket.frames.find((f) => f.type === 'new_message' && f.payload.temp_id === 'dara-reply-1').payload
  await session.waitFor(
    async () => (await serviceRequest(dara.token, 'GET', `/teams/${team}/channels/${general}/messages/${root.id}/thread`)).body.replies.find((r) => r.id === daraReply.id)?.read_by.includes(root.sender_id),
    { what: "Dara's reply marked read by the user", timeout: 15_000 },
  )

  // A file dropped on the thread comes up in the attachment sheet and goes out as a reply in it.
  await js(`const view = document.querySelector('[data-testid="thread-view"]')
    const data = new DataTransfer()
    data.items.add(new File(['agenda: demo, questions'], 'agenda.txt', { type: 'text/plain' }))
    for (const type of ['dragenter', 'dragover', 'drop']) view.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data }))`)
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="attachment-preview-file"]\')?.textContent.includes("agenda.txt")'), { what: 'the dropped file in the sheet' })
  await clickIn('[data-testid="attachment-send"]')
  const dropped = (await frameSeen('the dropped file at the other member', (f) => f.type === 'new_message' && f.payload.file_name === 'agenda.txt', 30_000)).payload
  assert.equal(dropped.thread_root_id, root.id)
  await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-reply-count"]\')?.textContent.trim() === "3 Replies"'), { what: 'three replies counted' })

  // The other side counts the same.
  const seenByDara = (await serviceRequest(dara.token, 'GET', `/teams/${team}/channels/${general}/messages?limit=10`)).body.messages.find((m) => m.id === root.id)
  assert.equal(seenByDara.reply_count, 3)
  const thread = (await serviceRequest(dara.token, 'GET', `/teams/${team}/channels/${general}/messages/${root.id}/thread`)).body
  assert.deepEqual(thread.replies.map((r) => r.file_name ?? r.content).sort(), ["Count me in", "I'll bring the slides", 'agenda.txt'])

  // Back in the channel the root shows the same count.
  await clickIn('[data-testid="thread-view"] header button')
  await session.waitFor(() => js('return location.pathname === arguments[0]', `/chats/${general}`), { what: 'the channel again' })
  await session.waitFor(() => js('return document.querySelector(\'[data-message-id="\' + arguments[0] + \'"] [data-testid="thread-replies"]\')?.textContent.trim() === "3 Replies"', root.id), { what: 'the count on the root row' })
  await readersFromTick(root.id, 'chat-readers')
})

test('delete: confirmed, gone here and at the other member; the team owner may delete what another member wrote', async () => {
  const typo = await send('Plan for Fridya')
  await session.waitFor(() => js('return !!document.querySelector(\'[data-message-id="\' + arguments[0] + \'"]\')', typo.id), { what: 'the typo row' })
  await openMenu(typo.id)
  await clickIn('[data-testid="menu-delete"]')
  await session.waitFor(() => js('return !!document.querySelector(\'[role="alertdialog"]\')'), { what: 'the confirmation' })
  assert.equal(await js('return document.querySelector(\'[role="alertdialog"] h2\').textContent.trim()'), 'Delete message')
  await clickIn('[role="alertdialog"] .mt-5 button:last-child')
  await frameSeen('the deletion at the other member', (f) => f.type === 'message_deleted' && f.payload.message_id === typo.id)
  await session.waitFor(() => js('return !document.querySelector(\'[data-message-id="\' + arguments[0] + \'"]\')', typo.id), { what: 'the row gone' })
  const left = (await serviceRequest(dara.token, 'GET', `/teams/${team}/channels/${general}/messages?limit=10`)).body.messages
  assert.equal(left.some((m) => m.id === typo.id), false)

  const theirs = (await serviceRequest(dara.token, 'POST', `/teams/${team}/channels/${general}/messages`, { content: 'Room 4 is booked' })).body
  await session.waitFor(() => js('return !!document.querySelector(\'[data-message-id="\' + arguments[0] + \'"]\')', theirs.id), { what: "Dara's message here" })
  await openMenu(theirs.id)
  assert.deepEqual(await menuItems(), ['menu-reply', 'menu-open-thread', 'menu-copy', 'menu-pin', 'menu-add-to-board', 'menu-delete'])
  // A click on the backdrop away from the menu, near the window's corner.
  await session.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
    { type: 'pointerMove', origin: 'viewport', x: 8, y: 8 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
  ] }])
  await session.waitFor(() => js('return !document.querySelector(\'[data-testid="message-menu"]\')'), { what: 'the menu closed by the backdrop' })

  // Escape closes the menu and nothing else.
  await openMenu((await send('Escape test')).id)
  await session.sendKeys(await session.find('[data-testid="message-menu"] [role="menu"] button'), '\uE00C')
  await session.waitFor(() => js('return !document.querySelector(\'[data-testid="message-menu"]\')'), { what: 'the menu closed by Escape' })
  assert.equal(await js('return location.pathname'), `/chats/${general}`)
})

test('a thread address: a named reply is scrolled to and dropped from the address; a root deleted elsewhere or a foreign id returns to the channel', async () => {
  const go = (address) => js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', address)
  const root = await send('Who takes the Monday standup?')
  daraSocket.send({ type: 'send_message', payload: { channel_id: general, content: 'I can', temp_id: 'dara-reply-2', reply_to_id: root.id } })
  const reply = (await frameSeen("Dara's reply", (f) => f.type === 'new_message' && f.payload.temp_id === 'dara-reply-2')).payload

  await go(`/chat/thread/${root.id}?channel=${general}&message=${reply.id}`)
  await session.waitFor(() => js('return [...document.querySelectorAll(\'[data-testid="thread-view"] [data-message-id]\')].some((e) => e.dataset.messageId === arguments[0])', reply.id), { what: 'the named reply' })
  await session.waitFor(() => js('return location.search === "?channel=" + arguments[0]', general), { what: 'the address without the message' })

  // Deleted on another device of the same user: the thread closes onto its channel.
  assert.equal((await serviceRequest(myToken, 'DELETE', `/teams/${team}/channels/${general}/messages/${root.id}`)).status, 204)
  await session.waitFor(() => js('return location.pathname === arguments[0]', `/chats/${general}`), { what: 'the channel after the root went' })

  for (const address of [`/chat/thread/..%2F..%2Fconfig?channel=${general}`, `/chat/thread/${root.id.toUpperCase().replace(/-/g, '')}`]) {
    await go(address)
    await session.waitFor(() => js('return location.pathname === arguments[0]', `/chats/${general}`), { what: `the channel instead of ${address}` })
  }
})

test('a message deleted while the slow service has not yet echoed it stays deleted, here and at the other member', async () => {
  const text = 'Wrong channel, sorry'
  const rowOf = () => js(`return [...document.querySelectorAll('[data-testid="message-row"]')].find((r) => r.textContent.includes(arguments[0]))?.dataset.messageId ?? null`, text)
  service.freeze()
  let pending
  try {
    const field = await session.find('[data-testid="composer-field"]')
    await session.sendKeys(field, text)
    await session.sendKeys(field, ENTER)
    pending = await session.waitFor(rowOf, { what: 'the row on its way' })
    assert.match(pending, /^local-/)
    await openMenu(pending)
    await clickIn('[data-testid="menu-delete"]')
    await session.waitFor(() => js('return !!document.querySelector(\'[role="alertdialog"]\')'), { what: 'the confirmation' })
    await clickIn('[role="alertdialog"] .mt-5 button:last-child')
    await session.waitFor(async () => (await rowOf()) === null, { what: 'the row gone' })
  } finally {
    service.thaw()
  }
  // The service stored it before it heard of the deletion; the program deletes it there once the echo comes.
  const stored = (await frameSeen('the late message at the other member', (f) => f.type === 'new_message' && f.payload.content === text)).payload
  await frameSeen('its deletion at the other member', (f) => f.type === 'message_deleted' && f.payload.message_id === stored.id)
  await pause(1500)
  assert.equal(await rowOf(), null, 'the echo did not bring it back')
  const history = (await serviceRequest(myToken, 'GET', `/teams/${team}/channels/${general}/messages?limit=20`)).body.messages
  assert.equal(history.some((m) => m.id === stored.id), false)
})

test('a message written while the service is away and deleted before it returns never reaches it; the thread action is not offered for it', async () => {
  const connection = () => js('return document.querySelector("#app").__vue_app__.config.globalProperties.$pinia._s.get("chat").connection')
  const pendingRow = (text) =>
    js(`return [...document.querySelectorAll('[data-testid="message-row"]')].find((r) => r.textContent.includes(arguments[0]))?.dataset.messageId ?? null`, text)

  await service.pause()
  await session.waitFor(async () => (await connection()) !== 'online', { what: 'the socket down', timeout: 15_000 })
  const field = await session.find('[data-testid="composer-field"]')
  for (const text of ['Scratch that, wrong room', 'See you all at 10']) {
    await session.sendKeys(field, text)
    await session.sendKeys(field, ENTER)
  }
  const doomed = await session.waitFor(() => pendingRow('Scratch that, wrong room'), { what: 'the pending row' })
  assert.match(doomed, /^local-/)

  await openMenu(doomed)
  assert.deepEqual(await menuItems(), ['menu-copy', 'menu-delete'])
  await clickIn('[data-testid="menu-delete"]')
  await session.waitFor(() => js('return !!document.querySelector(\'[role="alertdialog"]\')'), { what: 'the confirmation' })
  await clickIn('[role="alertdialog"] .mt-5 button:last-child')
  await session.waitFor(async () => (await pendingRow('Scratch that, wrong room')) === null, { what: 'the pending row gone' })

  await service.resume()
  await session.waitFor(async () => (await connection()) === 'online', { what: 'the socket back', timeout: 30_000 })
  const history = async () => (await serviceRequest(myToken, 'GET', `/teams/${team}/channels/${general}/messages?limit=20`)).body.messages.map((m) => m.content)
  await session.waitFor(async () => (await history()).includes('See you all at 10'), { what: 'the kept message delivered', timeout: 30_000 })
  await pause(1500)
  assert.equal((await history()).includes('Scratch that, wrong room'), false)
})
