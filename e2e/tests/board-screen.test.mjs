// The board screen in the real window against the local chat service, as a team member uses it:
// columns and cards added from the screen, a card dragged with the mouse to another column and both
// orders saved and seen by another member, another member's move shown live, and the zoom by its
// buttons and by Ctrl with the wheel.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { execFile } from 'node:child_process'
import { fileURLToPath } from 'node:url'
import { isDeepStrictEqual, promisify } from 'node:util'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { path, signIn } from '../lib/signInScreen.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'
import { centreOf, mouseDrag } from '../lib/boardScreen.mjs'
import { mainWindow } from '../lib/desktop.mjs'
import { heldPress } from '../lib/webdriver.mjs'

const run = promisify(execFile)
const keys = fileURLToPath(new URL('../lib/x11keys.py', import.meta.url))
const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const BOPHA = { national: '12000003', phone: '+85512000003', dial: '+855' }
const DARA = '+85512000002'

let service
let program
let session
let me
let team
let dara
let daraSocket
let board

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service, BOPHA)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  dara = (await signInMember(service, DARA)).token
  daraSocket = await openTeamSocket(service, dara, team)
  board = (await serviceRequest(me.token, 'POST', `/teams/${team}/boards`, { name: 'Product launch', background_preset: null })).body.board
})

after(async () => {
  daraSocket?.close()
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

const js = (script, ...args) => session.execute(script, ...args)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const count = (css) => js('return document.querySelectorAll(arguments[0]).length', css)
const columnNames = () => js('return [...document.querySelectorAll("[data-testid=board-strip] [data-testid=board-column-name]")].map((e) => e.textContent.trim())')
const cardsShown = () =>
  js(`return Object.fromEntries([...document.querySelectorAll("[data-testid=board-strip] [data-board-column]")].map((c) =>
    [c.querySelector("[data-testid=board-column-name]").textContent.trim(), [...c.querySelectorAll("[data-testid=board-card-title]")].map((e) => e.textContent.trim())]))`)
const documentOf = async (token = me.token) => (await serviceRequest(token, 'GET', `/teams/${team}/boards/${board.id}`)).body.board
const savedCards = async (token) => Object.fromEntries((await documentOf(token)).columns.map((c) => [c.name, c.cards.map((x) => x.title)]))
const zoomLevel = () => js('return document.querySelector("[data-testid=board-zoom-level]")?.textContent.trim()')

async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}

async function typeInto(css, text) {
  await session.waitFor(async () => (await js('return document.activeElement?.matches(arguments[0]) ?? false', css)), { what: `${css} focused` })
  await session.sendKeys(await session.find(css), text)
}

async function shots(name) {
  mkdirSync(artifacts, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.dataset.theme = arguments[0]; document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
    await pause(400)
    writeFileSync(resolve(artifacts, `board-${name}-${theme}.png`), await session.screenshot())
  }
  await js('document.documentElement.dataset.theme = "light"; document.documentElement.classList.remove("dark")')
}

test('columns and cards are added from the board screen', async () => {
  await press('[data-testid="rail-item"][data-path="/board"]')
  await press(`[data-testid="board-row"][data-board-id="${board.id}"]`)
  await session.waitFor(async () => (await path(session)) === `/board/${board.id}`, { what: 'the board open' })
  await session.waitFor(async () => (await count('[data-testid="board-empty"]')) === 1, { what: 'the empty board', timeout: 20_000 })

  await press('[data-testid="board-empty-new-column"]')
  await typeInto('[data-testid="board-name-input"]', 'To do')
  await press('[data-testid="board-name-confirm"]')
  await session.waitFor(async () => (await columnNames()).join() === 'To do', { what: 'the first column' })

  await press('[data-testid="board-add-column"]')
  await typeInto('[data-testid="board-column-composer-input"]', 'Doing\uE007')
  await session.waitFor(async () => (await columnNames()).join() === 'To do,Doing', { what: 'the second column' })
  // The composer stays open for the next column; Escape closes it.
  await typeInto('[data-testid="board-column-composer-input"]', '\uE00C')
  await session.waitFor(async () => (await count('[data-testid="board-add-column"]')) === 1, { what: 'the composer closed' })

  await press('[data-testid="board-column"][data-column-id] [data-testid="board-new-card"]')
  for (const title of ['Write the brief', 'Book the venue', 'Print flyers']) {
    await typeInto('[data-testid="board-card-composer-input"]', `${title}\uE007`)
    await session.waitFor(async () => (await cardsShown())['To do']?.includes(title), { what: `the card "${title}"` })
  }
  assert.deepEqual(await savedCards(me.token), { 'To do': ['Write the brief', 'Book the venue', 'Print flyers'], Doing: [] })
  await shots('columns')
})

test('a card dragged with the mouse to another column is saved in both orders and reaches another member live', async () => {
  await session.waitFor(async () => (await count('[data-testid="board-card-composer"]')) === 0 || (await js('document.activeElement?.blur(); return true')), { what: 'the card composer left' })
  const from = await centreOf(session, '[data-testid="board-card"][aria-label="Book the venue"]')
  const to = await centreOf(session, '[data-testid="board-column"][aria-label="Doing"] [data-testid="board-card-list"]')
  const framesBefore = daraSocket.frames.length
  await session.actions(mouseDrag(from, { x: to.x, y: to.y }))
  await session.waitFor(async () => isDeepStrictEqual(await savedCards(me.token), { 'To do': ['Write the brief', 'Print flyers'], Doing: ['Book the venue'] }), { what: 'both orders saved' })
  assert.deepEqual(await cardsShown(), { 'To do': ['Write the brief', 'Print flyers'], Doing: ['Book the venue'] })
  assert.equal(await count('[data-testid="board-drag-ghost"]'), 0, 'the ghost is gone')
  assert.equal(await js('return document.querySelector("[data-testid=board-detail]").dataset.openCard ?? ""'), '', 'the release did not open the card')

  // Dara's client hears of it: the last board frame carries both columns in their new order.
  const heard = await session.waitFor(() => {
    const frames = daraSocket.frames.slice(framesBefore).filter((f) => f.type === 'board_changed' && f.payload.board_id === board.id)
    const last = frames.at(-1)?.payload.board
    return last && Object.fromEntries(last.columns.map((c) => [c.name, c.cards.map((x) => x.title)]))
  }, { what: "Dara's board frame" })
  assert.deepEqual(heard, { 'To do': ['Write the brief', 'Print flyers'], Doing: ['Book the venue'] })
  assert.deepEqual(await savedCards(dara), heard)

  // A plain click on a card still opens it, once the click that may follow a drop is no longer eaten.
  await pause(500)
  const card = await centreOf(session, '[data-testid="board-card"][aria-label="Write the brief"]')
  await session.actions(heldPress(card.x, card.y, 60))
  const opened = await session.waitFor(() => js('return document.querySelector("[data-testid=board-detail]").dataset.openCard'), { what: 'the card open' })
  const writeBrief = (await documentOf()).columns[0].cards[0].id
  assert.equal(opened, writeBrief)
  // Escape closes the card's sheet and leaves the board.
  await session.waitFor(() => count('[data-testid="card-sheet"]'), { what: 'the card sheet shown' })
  await session.actions([{ type: 'key', id: 'keys', actions: [{ type: 'keyDown', value: '\uE00C' }, { type: 'keyUp', value: '\uE00C' }] }])
  await session.waitFor(async () => (await count('[data-testid="card-sheet"]')) === 0, { what: 'the card sheet closed' })
})

test("another member's move shows live", async () => {
  const doc = await documentOf(dara)
  const [todo, doing] = doc.columns
  const moved = todo.cards.find((c) => c.title === 'Print flyers')
  const put = (body) => serviceRequest(dara, 'PUT', `/teams/${team}/boards/${board.id}/cards/order`, body)
  assert.ok((await put({ column_id: doing.id, card_ids: [moved.id, ...doing.cards.map((c) => c.id)] })).status < 300)
  assert.ok((await put({ column_id: todo.id, card_ids: todo.cards.filter((c) => c.id !== moved.id).map((c) => c.id) })).status < 300)
  const expected = { 'To do': ['Write the brief'], Doing: ['Print flyers', 'Book the venue'] }
  assert.deepEqual(await savedCards(dara), expected)
  await session.waitFor(async () => isDeepStrictEqual(await cardsShown(), expected), { what: "Dara's move on screen" })
  assert.deepEqual(await columnNames(), ['To do', 'Doing'])
})

test('a column dragged by its header with the mouse is saved in its new place and shown there', async () => {
  const from = await centreOf(session, '[data-testid="board-column"][aria-label="Doing"] [data-testid="board-column-name"]')
  const left = await js('const r = document.querySelector(\'[data-testid="board-column"][aria-label="To do"]\').getBoundingClientRect(); return { x: Math.round(r.left + 24), y: Math.round(r.top + 20) }')
  await session.actions(mouseDrag(from, left))
  await session.waitFor(async () => (await documentOf()).columns.map((c) => c.name).join() === 'Doing,To do', { what: 'the new column order saved' })
  await session.waitFor(async () => (await columnNames()).join() === 'Doing,To do', { what: 'the new column order shown' })
  assert.equal(await count('[data-testid="board-drag-ghost"]'), 0, 'the ghost is gone')
  assert.deepEqual(await cardsShown(), { Doing: ['Print flyers', 'Book the venue'], 'To do': ['Write the brief'] }, 'the cards went with their columns')
  // The click that may follow a drop is eaten for a moment; the next step clicks after it.
  await pause(500)
})

test('the strip zooms by its buttons and by Ctrl with the wheel', async () => {
  assert.equal(await zoomLevel(), '100%')
  await press('[data-testid="board-zoom-out"]')
  await session.waitFor(async () => (await zoomLevel()) === '90%', { what: '90%' })
  await press('[data-testid="board-zoom-out"]')
  await session.waitFor(async () => (await zoomLevel()) === '80%', { what: '80%' })
  await shots('zoomed-out')
  await press('[data-testid="board-zoom-level"]')
  await session.waitFor(async () => (await zoomLevel()) === '100%', { what: 'back to 100%' })

  const at = await centreOf(session, '[data-testid="board-column"][aria-label="Doing"] [data-testid="board-column-name"]')
  // The driver's wheel carries no modifier keys: the wheel is turned on the X server with Ctrl held.
  const window = await mainWindow()
  const ctrlWheel = (notches) => run('/usr/bin/python3', [keys, 'wheel', String(window), 'Control_L', String(at.x), String(at.y), String(notches)])
  const percent = async () => Number((await zoomLevel()).replace('%', ''))
  await ctrlWheel(-1)
  await session.waitFor(async () => (await percent()) > 100, { what: 'zoomed in by the wheel' })
  await session.waitFor(async () => Number(await js('return document.querySelector("[data-testid=board-strip-row]").style.zoom')) > 1, { what: 'the strip drawn larger' })
  await ctrlWheel(2)
  await session.waitFor(async () => (await percent()) < 100, { what: 'zoomed out by the wheel' })
  assert.equal(await js('return document.documentElement.style.zoom || "1"'), '1', 'the page itself is not zoomed')
})

test('a photo background tints the header and sets the columns on opaque surfaces', async () => {
  assert.ok((await serviceRequest(me.token, 'PUT', `/teams/${team}/boards/${board.id}/background`, { preset: 'fjord' })).status < 300)
  await session.waitFor(async () => (await js('return document.querySelector("[data-testid=board-detail]").style.backgroundImage')).includes('url('), { what: 'the photo behind the board' })
  assert.equal(await js('return document.querySelector("[data-testid=board-detail]").style.getPropertyValue("--color-inset-strong")'), 'var(--color-surface-3)')
  // A preset photo gives the header the dark tint: its title turns white in either theme.
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.dataset.theme = arguments[0]; document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
    const read = () => js('const h = document.querySelector("[data-testid=board-detail] header"); return { tint: h.className.match(/header-tint-\\w+/)?.[0] ?? "", title: getComputedStyle(h.querySelector("h1")).color }')
    // The theme's colours ease in: read the header once two readings a moment apart agree.
    const header = await session.waitFor(async () => {
      const first = await read()
      await pause(250)
      return isDeepStrictEqual(first, await read()) && first
    }, { what: 'the header settled' })
    assert.deepEqual(header, { tint: 'header-tint-dark', title: 'rgb(255, 255, 255)' }, theme)
  }
  await shots('background')
})
