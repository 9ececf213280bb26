// The card sheet in the real window against the local chat service, as a team member uses it: a chat
// message added to a board through the message menu, then a card opened on its board, given notes with
// a mention, a label, a file and a comment, and shared into a channel whose message opens it again.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, serviceUrl, startService } from '../lib/chatService.mjs'
import { animatedGif } from '../lib/imageFixtures.mjs'
import { path, signIn } from '../lib/signInScreen.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const BOPHA = { national: '12000003', phone: '+85512000003', dial: '+855' }
const DARA = '+85512000002'

let service
let program
let session
let me
let team
let dara
let channels

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service, BOPHA)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  dara = (await signInMember(service, DARA)).token
  channels = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

const js = (script, ...args) => session.execute(script, ...args)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const channelId = (name) => channels.find((c) => c.name === name).id
const count = (css) => js('return document.querySelectorAll(arguments[0]).length', css)
const textOf = (css) => js('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
const boardNamed = async (name) => (await serviceRequest(me.token, 'GET', `/teams/${team}/boards`)).body.boards.find((b) => b.name === name)
const boardDoc = async (id) => (await serviceRequest(me.token, 'GET', `/teams/${team}/boards/${id}`)).body.board
const cardIn = async (boardId, cardId) => (await boardDoc(boardId)).columns.flatMap((c) => c.cards).find((c) => c.id === cardId)

async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}

async function toastSays(text) {
  await session.waitFor(async () => (await textOf('[data-testid="snackbar"]'))?.includes(text), { what: `the toast "${text}"` })
}

async function shots(name) {
  mkdirSync(artifacts, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.dataset.theme = arguments[0]; document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
    await pause(400)
    writeFileSync(resolve(artifacts, `card-sheet-${name}-${theme}.png`), await session.screenshot())
  }
  await js('document.documentElement.dataset.theme = "light"; document.documentElement.classList.remove("dark")')
}

async function upload(token, name, type, bytes) {
  const form = new FormData()
  form.append('file', new Blob([bytes], { type }), name)
  form.append('mime_type', type)
  const answer = await fetch(`${serviceUrl()}/teams/${team}/upload/file`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form })
  assert.equal(answer.status, 200)
  return answer.json()
}

async function openChannel(name) {
  await press('[data-testid="rail-item"][data-path="/home"]')
  await press(`[data-testid="channel-row"][data-channel-id="${channelId(name)}"]`)
  await session.waitFor(async () => (await path(session)) === `/chats/${channelId(name)}`, { what: `${name} open` })
}

/** A right-click on the message's bubble, where a person would press. */
async function openMenu(id) {
  await session.waitFor(() => count(`[data-message-id="${id}"] [data-testid="message-bubble"]`), { what: 'the message shown', timeout: 20_000 })
  await js(`const bubble = document.querySelector('[data-message-id="' + arguments[0] + '"] [data-testid="message-bubble"]')
    bubble.scrollIntoView({ block: 'center' })
    const r = bubble.getBoundingClientRect()
    bubble.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2, button: 2, detail: 1 }))`, id)
  await session.waitFor(() => count('[data-testid="message-menu"] [role="menu"]'), { what: 'the message menu' })
  await pause(250)
}

/** The files go into the hidden input, as the desktop chooser would put them there. */
async function chooseFile(css, name, type, base64) {
  await js(`const input = document.querySelector(arguments[0])
    const bytes = Uint8Array.from(atob(arguments[3]), (c) => c.charCodeAt(0))
    const transfer = new DataTransfer()
    transfer.items.add(new File([bytes], arguments[1], { type: arguments[2] }))
    input.files = transfer.files
    input.dispatchEvent(new Event('change', { bubbles: true }))`, css, name, type, base64)
}

test('a chat message becomes a card on a board through the message menu', async () => {
  const gif = animatedGif(64, 40, 1)
  const picture = await upload(dara, 'printer.gif', 'image/gif', gif)
  // Dara posts a photo with a line of text from her own client.
  const socket = await openTeamSocket(service, dara, team)
  const tempId = `local-${Date.now()}-printer`
  socket.send({ type: 'send_message', payload: {
    channel_id: channelId('random'), temp_id: tempId, content: 'The printer on floor 3 is jammed again',
    file_url: picture.url, file_name: 'printer.gif', file_size: gif.length, file_mime_type: 'image/gif', file_width: 64, file_height: 40,
  } })
  const posted = await session.waitFor(() => socket.frames.find((f) => f.type === 'new_message' && f.payload?.temp_id === tempId)?.payload, { what: 'the message stored' })
  socket.close()
  const sent = { body: posted }
  const launch = await boardNamed('Product launch')
  const backlog = (await boardDoc(launch.id)).columns.find((c) => c.name === 'Backlog')

  await openChannel('random')
  await openMenu(sent.body.id)
  await press('[data-testid="menu-add-to-board"]')
  await session.waitFor(() => count(`[data-testid="add-to-board-board"][data-board-id="${launch.id}"]`), { what: 'the team boards' })
  await shots('add-to-board-boards')
  await press(`[data-testid="add-to-board-board"][data-board-id="${launch.id}"]`)
  await press(`[data-testid="add-to-board-column"][data-column-id="${backlog.id}"]`)

  await session.waitFor(async () => (await js('return document.getElementById("card-sheet-title")?.value')) === 'The printer on floor 3 is jammed again', { what: 'the title taken from the message' })
  assert.match(await textOf('[data-testid="card-sheet-source"]'), /Dara/)
  await session.waitFor(() => count('[data-testid="board-attachment-tile"]'), { what: 'the picture of the message' })
  await session.sendKeys(await session.find('[data-testid="card-sheet-description"]'), 'Ask facilities for a new tray')
  await shots('new-card')
  await press('[data-testid="card-sheet-create"]')
  await toastSays('Added to the board')
  await session.waitFor(() => count('[data-testid="card-sheet"]').then((n) => n === 0), { what: 'the sheet closed' })

  const made = (await boardDoc(launch.id)).columns.find((c) => c.id === backlog.id).cards.at(-1)
  assert.equal(made.title, 'The printer on floor 3 is jammed again')
  assert.equal(made.description, 'Ask facilities for a new tray')
  assert.equal(made.source?.message_id, sent.body.id)
  assert.equal(made.attachments.length, 1)
  assert.equal(made.attachments[0].name, 'printer.gif')
})
