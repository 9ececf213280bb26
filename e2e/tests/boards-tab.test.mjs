// The boards tab in the real window against the local chat service, as a team member uses it: a new
// board, a star, a new name, a background, an imported export, a change made by someone else, and card
// mentions in a channel, one on a board the member may open and one on a board out of reach.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { path, signIn } from '../lib/signInScreen.mjs'
import { signInMember } from '../lib/teamMember.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const BOPHA = { national: '12000003', phone: '+85512000003', dial: '+855' }
const DARA = '+85512000002'

let service
let program
let session
let me
let team
let dara

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service, BOPHA)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  dara = await tokenOf(DARA)
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

const tokenOf = async (phone) => (await signInMember(service, phone)).token

const js = (script, ...args) => session.execute(script, ...args)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const textOf = (css) => js('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
const rowNames = () => js('return [...document.querySelectorAll("[data-testid=board-row-name]")].map((e) => e.textContent.trim())')
const row = (id) => `[data-testid="board-row"][data-board-id="${id}"]`
const boardsOf = async (token) => (await serviceRequest(token, 'GET', `/teams/${team}/boards`)).body.boards
const boardNamed = async (name) => (await boardsOf(me.token)).find((b) => b.name === name)

async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}

async function rightClick(css) {
  const el = await session.find(css)
  await session.cmd('POST', '/actions', {
    actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: { [ELEMENT]: el }, x: 0, y: 0 },
      { type: 'pointerDown', button: 2 },
      { type: 'pointerUp', button: 2 },
    ] }],
  })
  await session.cmd('DELETE', '/actions')
}

const gone = (testId) => session.waitFor(async () => (await js('return document.querySelectorAll(arguments[0]).length', `[data-testid="${testId}"]`)) === 0, { what: `${testId} gone` })

/** A right-click on the row, once no sheet covers it, opens the board's actions. */
async function openActions(id) {
  await gone('board-name-sheet')
  await gone('board-background-sheet')
  await session.waitFor(async () => {
    await rightClick(row(id))
    return (await js('return document.querySelectorAll("[data-testid=board-actions]").length')) === 1
  }, { what: 'the board actions' })
}

/**
 * Typed into the name field. After a right-click the driver may drop the first Shift (a capital comes
 * out small); the field is then given the text as one input event, as a paste would.
 */
async function typeName(value) {
  const field = await session.find('[data-testid="board-name-input"]')
  const set = (text) => js('const f = document.querySelector("[data-testid=board-name-input]"); f.value = arguments[0]; f.dispatchEvent(new Event("input"))', text)
  await set('')
  await session.sendKeys(field, value)
  if ((await js('return document.querySelector("[data-testid=board-name-input]").value')) !== value) await set(value)
}

/** The file goes into the chooser's input, as the desktop chooser would put it there. */
async function chooseImport(name, text) {
  await js(`const input = document.querySelector('[data-testid="board-import-input"]')
    const transfer = new DataTransfer()
    transfer.items.add(new File([arguments[1]], arguments[0], { type: 'application/json' }))
    input.files = transfer.files
    input.dispatchEvent(new Event('change', { bubbles: true }))`, name, text)
}

async function toastSays(text) {
  await session.waitFor(async () => (await textOf('[data-testid="snackbar"]'))?.includes(text), { what: `the toast "${text}"` })
}

async function shots(name) {
  mkdirSync(artifacts, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.dataset.theme = arguments[0]; document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
    await pause(400)
    writeFileSync(resolve(artifacts, `boards-${name}-${theme}.png`), await session.screenshot())
  }
  await js('document.documentElement.dataset.theme = "light"; document.documentElement.classList.remove("dark")')
}

test('a new board is made, starred, renamed and given a background from the boards tab', async () => {
  await press('[data-testid="rail-item"][data-path="/board"]')
  await session.waitFor(async () => (await rowNames()).length >= 2, { what: "the team boards", timeout: 20_000 })
  await shots('list')

  await press('[data-testid="board-new"]')
  await session.waitFor(async () => (await js('return document.activeElement?.id')) === 'board-column-name', { what: 'the focused name field' })
  await typeName('Launch <b>plan</b>')
  assert.equal(await textOf('[data-testid="board-name-count"]'), '18/60')
  await shots('new-board-sheet')
  await press('[data-testid="board-name-confirm"]')
  const created = await session.waitFor(async () => boardNamed('Launch <b>plan</b>'), { what: 'the board on the service' })
  await session.waitFor(async () => (await path(session)) === `/board/${created.id}`, { what: 'the new board open' })
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0])?.getAttribute("aria-current")', row(created.id))) === 'page', { what: 'its row marked' })
  assert.equal(await textOf(`${row(created.id)} [data-testid="board-row-name"]`), 'Launch <b>plan</b>', 'the name shows as text')

  await openActions(created.id)
  await press('[data-testid="board-action-star"]')
  await session.waitFor(async () => (await rowNames())[0] === 'Launch <b>plan</b>', { what: 'the starred board first' })
  assert.ok((await boardNamed('Launch <b>plan</b>')).starred_at, 'the star is kept by the service')

  await openActions(created.id)
  await press('[data-testid="board-action-rename"]')
  await typeName('Launch plan')
  await press('[data-testid="board-name-confirm"]')
  await session.waitFor(async () => (await textOf(`${row(created.id)} [data-testid="board-row-name"]`)) === 'Launch plan', { what: 'the new name' })

  await openActions(created.id)
  await press('[data-testid="board-action-background"]')
  await press('[data-testid="board-background-preset"][data-preset="forest"]')
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0]).style.backgroundImage', `${row(created.id)} [data-testid="board-swatch"]`)).includes('gradient'), { what: 'the swatch in the new colours' })
  await press('[data-testid="board-background-preset"][data-preset="alpine"]')
  await session.waitFor(async () => (await js('return document.querySelector("[data-preset=alpine]").getAttribute("aria-pressed")')) === 'true', { what: 'the photo chosen' })
  await shots('background-sheet')
  assert.equal((await boardNamed('Launch plan')).background_preset, 'alpine')
  await press('[role=dialog] button[aria-label="Close"]')
  await session.waitFor(async () => (await js('return document.querySelectorAll("[data-testid=board-background-sheet]").length')) === 0, { what: 'the sheet closed' })
})

test('an export file becomes a board with its lists and cards; other files are refused clearly', async () => {
  const exportFile = JSON.stringify({
    name: 'Imported roadmap',
    labels: [{ id: 'l1', name: 'bug', color: 'red' }],
    lists: [{ id: 'a', name: 'Backlog', pos: 1 }, { id: 'b', name: 'Doing', pos: 2 }],
    cards: [
      { id: 'c1', name: 'Write the brief', idList: 'a', pos: 1, idLabels: ['l1'], desc: 'First draft' },
      { id: 'c2', name: 'Sketch screens', idList: 'a', pos: 2 },
      { id: 'c3', name: 'Set up CI', idList: 'b', pos: 1 },
    ],
  })
  for (const [name, text, toast] of [['notes.json', '{"hello": 1}', 'This file is not a Trello board export'], ['cut.json', '{"name": "x", "lists": [', 'This file is not a Trello board export']]) {
    await press('[data-testid="board-new"]')
    await chooseImport(name, text)
    await toastSays(toast)
    assert.equal(await js('return document.querySelectorAll("[data-testid=board-name-sheet]").length'), 1, 'the sheet stays open')
    await press('[data-testid="board-name-cancel"]')
  }
  assert.equal((await boardsOf(me.token)).filter((b) => b.name === 'x').length, 0, 'nothing half-saved')

  await press('[data-testid="board-new"]')
  await session.waitFor(async () => (await js('return document.querySelectorAll("[data-testid=board-import-public]").length')) === 1, { what: 'the import offer' })
  await shots('import-offer')
  await chooseImport('roadmap.json', exportFile)
  const imported = await session.waitFor(async () => boardNamed('Imported roadmap'), { what: 'the imported board' })
  await session.waitFor(async () => (await path(session)) === `/board/${imported.id}`, { what: 'the imported board open' })
  await session.waitFor(async () => (await textOf(`${row(imported.id)} [data-testid="board-row-meta"]`))?.startsWith('3 cards'), { what: 'its three cards counted' })
  const doc = (await serviceRequest(me.token, 'GET', `/teams/${team}/boards/${imported.id}`)).body.board
  assert.deepEqual(doc.columns.map((c) => [c.name, c.cards.map((x) => x.title)]), [['Backlog', ['Write the brief', 'Sketch screens']], ['Doing', ['Set up CI']]])
})

test('another member\'s change shows live in the list', async () => {
  const board = await boardNamed('Launch plan')
  const column = (await serviceRequest(me.token, 'POST', `/teams/${team}/boards/${board.id}/columns`, { name: 'To do' })).body.board.columns[0]
  await session.waitFor(async () => (await textOf(`${row(board.id)} [data-testid="board-row-meta"]`))?.startsWith('0 cards'), { what: 'no cards yet' })
  // Dara, a team admin, adds a card to Bopha's board from her own client.
  const added = await serviceRequest(dara, 'POST', `/teams/${team}/boards/${board.id}/columns/${column.id}/cards`, { title: 'Book the venue' })
  assert.equal(added.status, 200)
  await session.waitFor(async () => (await textOf(`${row(board.id)} [data-testid="board-row-meta"]`))?.startsWith('1 card'), { what: 'the card counted live' })
})

test('a card mention in a channel opens its board; one on a board out of reach says so', async () => {
  const channels = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels
  const general = channels.find((c) => c.name === 'general').id
  const board = await boardNamed('Launch plan')
  const card = (await serviceRequest(me.token, 'GET', `/teams/${team}/boards/${board.id}`)).body.board.columns[0].cards[0]
  const secret = (await serviceRequest(dara, 'POST', `/teams/${team}/boards`, { name: 'Hiring' })).body.board
  const secretColumn = (await serviceRequest(dara, 'POST', `/teams/${team}/boards/${secret.id}/columns`, { name: 'Open' })).body.board.columns[0]
  const secretCard = (await serviceRequest(dara, 'POST', `/teams/${team}/boards/${secret.id}/columns/${secretColumn.id}/cards`, { title: 'Offer letter' })).body.board.columns[0].cards[0]
  const mention = async (title, cardId) => {
    const content = `Please look at #${title}`
    const sent = await serviceRequest(dara, 'POST', `/teams/${team}/channels/${general}/messages`, {
      content,
      mentions: [{ kind: 'card', card_id: cardId, start_offset: content.length - title.length - 1, length: title.length + 1 }],
    })
    assert.equal(sent.status, 200, JSON.stringify(sent.body))
  }
  await mention(card.title, card.id)
  await mention(secretCard.title, secretCard.id)

  await press('[data-testid="rail-item"][data-path="/home"]')
  await press(`[data-testid="channel-row"][data-channel-id="${general}"]`)
  await session.waitFor(async () => (await js('return document.querySelectorAll("[data-testid=mention-chip]").length')) >= 2, { what: 'the two card chips', timeout: 20_000 })
  await shots('card-mentions')
  const chip = (title) => js('return [...document.querySelectorAll("[data-testid=mention-chip]")].filter((e) => e.textContent.includes(arguments[0])).at(-1)', title)
  await session.click((await chip('Offer letter'))[ELEMENT])
  await toastSays("You don't have access to that board")
  assert.equal(await path(session), `/chats/${general}`)

  await session.click((await chip('Book the venue'))[ELEMENT])
  // The board screen opens the card the address names and then clears the address's query.
  await session.waitFor(async () => (await js('return document.querySelector("[data-testid=board-detail]")?.dataset.openCard')) === card.id, { what: 'the card open on its board' })
  await session.waitFor(async () => (await js('return location.pathname + location.search')) === `/board/${board.id}`, { what: 'the board address' })
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0])?.getAttribute("aria-current")', row(board.id))) === 'page', { what: 'its board marked in the boards tab' })
})
