// The chat screen in the real window against the local chat service, used as a person would:
// open a channel, type a mention and pick it, send; the other member, on its own socket, receives
// it with its offsets. An input method that holds Enter while composing never sends early.
// Addresses that climb or name a foreign channel never reach a request; message links and pinned
// messages jump; an everyone mention from a member who may not broadcast arrives without its alert;
// a dropped file is sent; a draft direct message is created by its first text; an archived channel
// shows its notice; Escape leaves for the list; a text written while the service is away arrives
// once, after a restart of the program.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { memberToken, openMemberSocket } from '../lib/memberSocket.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'chat-screen')
const DARA = '+85512000002'
const ENTER = '\uE007'
const NOT_A_CHANNEL = '3b241101-e2bb-4255-8caf-4136c566a962'

async function newestAs(token, team, channel, limit = 5) {
  const { body } = await serviceRequest(token, 'GET', `/teams/${team}/channels/${channel}/messages?limit=${limit}`)
  return body.messages
}

/** Signs in, starts the chat hooks and opens `general` through its address; answers what the steps need. */
async function openGeneral(program, service, signedIn) {
  const { session } = program
  const run = (script, ...args) => session.execute(script, ...args)
  const { token, user } = signedIn ?? (await signIn(session, service))
  const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
  const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await session.waitFor(() => run('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await go(session, `/chats/${general}`)
  await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 20_000 })
  return { run, token, user, team, general }
}

const go = (session, path) => session.execute('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', path)

async function shoot(session, name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await session.execute('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await new Promise((r) => setTimeout(r, 600))
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await session.execute('document.documentElement.setAttribute("data-theme", "light")')
}

test('a mention picked in the composer reaches the other member; Enter inside a composition sends nothing', async () => {
  const service = await startService()
  let program
  try {
    program = await startProgram()
    const { session } = program
    const { run, team, general, token } = await openGeneral(program, service)
    const dara = await memberToken(service, DARA)
    const daraSocket = await openMemberSocket(service, team, dara.token)
    const { body } = await serviceRequest(token, 'GET', `/teams/${team}/channels/${general}/members`)
    const alex = body.members.find((m) => m.display_name === 'Alex')

    const field = await session.find('[data-testid="composer-field"]')
    await session.sendKeys(field, 'hi @al')
    await session.waitFor(() => run('return [...document.querySelectorAll(\'[data-testid="mention-suggestion"]\')].map((r) => r.textContent).join("|").includes("Alex")'), { what: 'Alex among the suggestions' })
    await session.sendKeys(field, ENTER)
    assert.equal(await run('return document.querySelector(\'[data-testid="composer-field"]\').value'), 'hi @Alex ')
    await session.sendKeys(field, ENTER)

    const frame = await daraSocket.next((f) => f.type === 'new_message' && f.payload.content === 'hi @Alex')
    assert.deepEqual(
      frame.payload.mentions.map((m) => [m.kind, m.user_id, m.start_offset, m.length]),
      [['user', alex.user_id, 3, 5]],
    )
    daraSocket.close()

    // An input method composing Khmer: its Enter (key code 229, isComposing) must not send.
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.focus()
      area.dispatchEvent(new CompositionEvent('compositionstart', { bubbles: true }))
      area.value = 'សួស្តី'
      area.dispatchEvent(new InputEvent('input', { bubbles: true, isComposing: true, data: 'សួស្តី' }))
      area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', keyCode: 229, isComposing: true, bubbles: true, cancelable: true }))`)
    await new Promise((r) => setTimeout(r, 1500))
    assert.equal((await newestAs(dara.token, team, general)).some((m) => m.content === 'សួស្តី'), false, 'nothing sent while composing')
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.dispatchEvent(new CompositionEvent('compositionend', { bubbles: true, data: 'សួស្តី' }))`)
    await session.sendKeys(field, ENTER)
    await session.waitFor(async () => (await newestAs(dara.token, team, general)).filter((m) => m.content === 'សួស្តី').length === 1, {
      what: 'the Khmer text, once',
      timeout: 15_000,
    })

    // The screen fits the window: the header stays in view above the list.
    const headerTop = await run('return document.querySelector(\'[data-testid="chat-header"]\').getBoundingClientRect().top')
    assert.ok(headerTop >= 0, `header at ${headerTop}`)
    await session.sendKeys(field, 'hi @')
    await shoot(session, 'chat')
  } finally {
    await program?.stop?.()
    await service.stop()
  }
})

test('addresses, pinned messages, a refused everyone mention and a dropped file', async () => {
  const service = await startService({ LOG_REQUESTS: '1' })
  let program
  try {
    program = await startProgram()
    const { session } = program
    const { run, team, general, token, user } = await openGeneral(program, service)
    const dara = await memberToken(service, DARA)
    const daraSocket = await openMemberSocket(service, team, dara.token)
    const path = () => run('return location.pathname + location.search')
    const snackbar = () => run('return document.querySelector(\'[data-testid="snackbar"]\')?.textContent.trim() ?? ""')
    const rowShown = (id) =>
      run(`const row = document.querySelector('[data-message-id="' + arguments[0] + '"]')
        if (!row) return false
        const r = row.getBoundingClientRect()
        return r.bottom > 0 && r.top < innerHeight`, id)

    // Read marks go only for rows that were on screen, each once: a key press shows the user is there.
    await session.sendKeys(await session.find('[data-testid="composer-field"]'), '\uE008')
    const marked = () => [...service.output().matchAll(/POST \/teams\/[^/]+\/channels\/[^/]+\/messages\/([0-9a-f-]{36})\/read /g)].map((m) => m[1])
    await session.waitFor(async () => marked().length > 0, { what: 'read marks', timeout: 15_000 })
    await new Promise((r) => setTimeout(r, 1500))
    const rendered = await run('return [...document.querySelectorAll("[data-message-id]")].map((r) => r.dataset.messageId)')
    const held = await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.messages(arguments[0]).then((l) => done(l.map((m) => m.id)))', general)
    assert.ok(held.length > rendered.length, `${held.length} loaded, ${rendered.length} rendered`)
    assert.deepEqual(marked().filter((id) => !rendered.includes(id)), [], 'marks only for rows on screen')
    assert.equal(new Set(marked()).size, marked().length, 'each message marked once')

    // Climbing or foreign ids in the address never reach a request path.
    const before = service.output().length
    await go(session, '/chats/..%2F..%2Fteams?message=..%2F..%2Fconfig')
    await go(session, `/chats/${general}?message=not-an-id`)
    await new Promise((r) => setTimeout(r, 1500))
    const asked = service.output().slice(before).split('\n').filter((l) => l.includes('/teams/'))
    assert.deepEqual(asked.filter((l) => l.includes('..') || l.includes('not-an-id') || l.includes('/config/')), [])
    assert.equal(await run('return document.querySelector(\'[data-testid="chat-header-heading"]\').textContent.trim()'), 'general')

    // A channel the user cannot see: a toast, and the address goes back to the open channel.
    await go(session, `/chats/${NOT_A_CHANNEL}`)
    await session.waitFor(async () => (await snackbar()) === 'You no longer have access to that channel', { what: 'the unavailable toast' })
    await session.waitFor(async () => (await path()) === `/chats/${general}`, { what: 'the address back on general' })
    await shoot(session, 'unavailable')

    // A link to an older message: the query goes, the message is brought in and scrolled to.
    // A channel message: history pages also carry thread replies, which a chat address never names.
    const older = (await newestAs(token, team, general, 150)).findLast((m) => !m.thread_root_id)
    assert.equal(await rowShown(older.id), false)
    await go(session, `/chats/${general}?message=${older.id}`)
    await session.waitFor(async () => (await path()) === `/chats/${general}`, { what: 'the message query dropped' })
    await session.waitFor(() => rowShown(older.id), { what: 'the older message on screen', timeout: 15_000 })

    // A link to a message that no longer exists.
    await go(session, `/chats/${general}?message=${NOT_A_CHANNEL}`)
    await session.waitFor(async () => (await snackbar()) === 'That message is no longer available.', { what: 'the unavailable message toast', timeout: 15_000 })

    // Pinned messages: the bar shows the newest pin; its count opens the sheet; a row jumps.
    const pins = (await serviceRequest(token, 'GET', `/teams/${team}/channels/${general}/pins`)).body.messages
    const target = (await newestAs(token, team, general, 60)).findLast((m) => !m.pinned_at && !m.thread_root_id && m.content)
    const pinning = await serviceRequest(token, 'PUT', `/teams/${team}/channels/${general}/messages/${target.id}/pin`)
    assert.ok(pinning.status < 300, JSON.stringify(pinning))
    await session.waitFor(
      async () => Number(await run('return document.querySelector(\'[data-testid="pinned-bar-count"]\')?.textContent.trim()')) === pins.length + 1,
      { what: 'the pinned count' },
    )
    await session.click(await session.find('[data-testid="pinned-bar-count"]'))
    await session.waitFor(() => run('return document.querySelectorAll(\'[data-testid="pinned-sheet-row"]\').length'), { what: 'the pinned sheet' })
    await shoot(session, 'pinned-sheet')
    const rows = await run('return [...document.querySelectorAll(\'[data-testid="pinned-sheet-row"]\')].map((r) => r.textContent)')
    assert.equal(rows.length, pins.length + 1)
    const targetRow = rows.findIndex((text) => text.includes(target.content.slice(0, 20)))
    assert.ok(targetRow >= 0, `the pinned message among ${JSON.stringify(rows)}`)
    await run('document.querySelectorAll(\'[data-testid="pinned-sheet-row"]\')[arguments[0]].querySelector("button").click()', targetRow)
    await session.waitFor(async () => !(await run('return !!document.querySelector(\'[data-testid="pinned-sheet"]\')')), { what: 'the sheet closed' })
    await session.waitFor(() => rowShown(target.id), { what: 'the pinned message on screen', timeout: 15_000 })
    await shoot(session, 'pinned-bar')

    // Dara is not an admin of general: her everyone mention arrives as plain text.
    const text = `@everyone standup in five ${Date.now()}`
    daraSocket.send({ type: 'send_message', payload: { channel_id: general, content: text, temp_id: `t-${Date.now()}`, mentions: [{ kind: 'everyone', start_offset: 0, length: 9 }] } })
    const echo = await daraSocket.next((f) => f.type === 'new_message' && f.payload.content === text)
    assert.deepEqual(echo.payload.mentions, [])
    // Back to the newest messages, as the reader would scroll.
    await run('const s = document.querySelector(\'[data-testid="message-scroller"]\'); s.scrollTop = s.scrollHeight; s.dispatchEvent(new Event("scroll"))')
    const shown = await session.waitFor(
      () => run('return [...document.querySelectorAll("[data-message-id]")].find((r) => r.textContent.includes(arguments[0]))?.dataset.messageId ?? ""', text.slice(10)),
      { what: 'the everyone message in the window' },
    )
    assert.equal(await run('return document.querySelector(\'[data-message-id="\' + arguments[0] + \'"] [data-testid="mention-chip"]\') === null', shown), true)

    // A file dropped on the chat is sent; the other member receives it.
    await run(`const view = document.querySelector('[data-testid="chat-view"]')
      const data = new DataTransfer()
      data.items.add(new File(['minutes of the weekly meeting'], 'minutes.txt', { type: 'text/plain' }))
      view.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: data }))
      // A hand holding a file over the window keeps sending drag-overs.
      window.__dragging = setInterval(() => view.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: data })), 100)
      window.__dropData = data`)
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="drop-overlay"]\')'), { what: 'the drop overlay' })
    await shoot(session, 'drop')
    await run(`clearInterval(window.__dragging); document.querySelector('[data-testid="chat-view"]').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: window.__dropData }))`)
    // The dropped file waits in the send sheet until the user sends it.
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="attachment-send"]\')'), { what: 'the send sheet' })
    await session.click(await session.find('[data-testid="attachment-send"]'))
    const file = await daraSocket.next((f) => f.type === 'new_message' && f.payload.file_name === 'minutes.txt', 30_000)
    assert.equal(file.payload.channel_id, general)
    await session.waitFor(async () => !(await run('return !!document.querySelector(\'[data-testid="drop-overlay"]\')')), { what: 'the drop overlay gone' })
    daraSocket.close()

    // A member without a direct message yet: the draft's introduction, created by the first send.
    const peers = (await serviceRequest(token, 'GET', `/teams/${team}/dms`)).body.channels.map((c) => c.peer?.id)
    const roster = (await serviceRequest(token, 'GET', `/teams/${team}/roster`)).body.members
    const stranger = roster.find((m) => m.id !== user.id && !peers.includes(m.id))
    assert.ok(stranger, 'a member without a direct message')
    await go(session, `/dm/new/${stranger.id}`)
    await session.waitFor(
      async () => (await run('return document.querySelector(\'[data-testid="draft-intro"]\')?.textContent ?? ""')).includes(`Start your conversation with ${stranger.display_name}.`),
      { what: 'the draft introduction' },
    )
    await shoot(session, 'draft-direct')
    const draftField = await session.find('[data-testid="composer-field"]')
    await session.sendKeys(draftField, 'Welcome aboard!')
    await session.sendKeys(draftField, ENTER)
    await session.waitFor(async () => /^\/dm\/[0-9a-f-]{36}$/.test(await path()), { what: 'the created conversation in the address', timeout: 15_000 })
    const created = (await path()).slice('/dm/'.length)
    await session.waitFor(async () => (await newestAs(token, team, created)).some((m) => m.content === 'Welcome aboard!'), { what: 'the first message stored' })

    // An archived channel: its notice under the header, and no composer.
    const random = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'random').id
    const archiving = await serviceRequest(token, 'PATCH', `/teams/${team}/channels/${random}`, { is_archived: true })
    assert.equal(archiving.status, 200, JSON.stringify(archiving.body))
    await session.execute('const p = document.querySelector("#app").__vue_app__.config.globalProperties.$pinia; return p._s.get("channels").loadChannels(arguments[0])', team)
    await go(session, `/chats/${random}`)
    await session.waitFor(
      async () => (await run('return document.querySelector(\'[data-testid="chat-notices"]\')?.textContent.trim() ?? ""')) === 'This channel is archived. You can read it, but no one can post.',
      { what: 'the archived notice', timeout: 15_000 },
    )
    assert.equal(await run('return document.querySelector(\'[data-testid="composer-field"]\')'), null)
    await shoot(session, 'archived')

    // Escape with nothing open leaves the conversation for the list it came from.
    await run('document.activeElement?.blur(); document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))')
    await session.waitFor(async () => (await path()) === '/home', { what: 'the address back on the list' })
  } finally {
    await program?.stop?.()
    await service.stop()
  }
})

test('a text written in the window while the service is away arrives once after a restart of the program', async () => {
  const service = await startService()
  const home = freshHome()
  let program
  try {
    program = await startProgram({ home })
    const signedIn = await signIn(program.session, service)
    const { run, team, general, token } = await openGeneral(program, service, signedIn)
    const socketIs = (status) => program.session.execute('return window.halvorenTestSession.socketStatus() === arguments[0]', status)
    await program.session.waitFor(() => socketIs('online'), { what: 'the socket online', timeout: 15_000 })

    await service.pause()
    await program.session.waitFor(async () => !(await socketIs('online')), { what: 'the socket down', timeout: 15_000 })
    const text = `written while away ${Date.now()}`
    const field = await program.session.find('[data-testid="composer-field"]')
    await program.session.sendKeys(field, text)
    await program.session.sendKeys(field, ENTER)
    await program.session.waitFor(() => run('return [...document.querySelectorAll("[data-message-id^=local-]")].some((r) => r.textContent.includes(arguments[0]))', text), { what: 'the pending row' })
    await program.stop()

    await service.resume()
    program = await startProgram({ home })
    const again = await openGeneral(program, service, { token })
    const countOnService = async () => (await newestAs(token, team, general, 20)).filter((m) => m.content === text).length
    await program.session.waitFor(async () => (await countOnService()) === 1, { what: 'the text on the service', timeout: 60_000 })
    const rowsOf = () => again.run('return [...document.querySelectorAll("[data-message-id]")].filter((r) => r.textContent.includes(arguments[0])).map((r) => r.dataset.messageId)', text)
    await program.session.waitFor(async () => (await rowsOf()).length === 1 && !(await rowsOf())[0].startsWith('local-'), { what: 'the text shown once as sent', timeout: 30_000 })
    // Give a second flush or catch-up the chance to double it.
    await new Promise((r) => setTimeout(r, 2000))
    assert.equal(await countOnService(), 1)
    assert.equal((await rowsOf()).length, 1)
  } finally {
    await program?.stop?.()
    home.remove()
    await service.stop()
  }
})
