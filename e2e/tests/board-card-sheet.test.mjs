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
let daraId
let channels

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service, BOPHA)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  const daraSession = await signInMember(service, DARA)
  dara = daraSession.token
  daraId = daraSession.user.id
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

/** The element once it is on screen. */
async function shown(css) {
  await session.waitFor(() => count(css), { what: css })
  return session.find(css)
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

  await session.waitFor(async () => (await js('return document.getElementById("board-card-title")?.value')) === 'The printer on floor 3 is jammed again', { what: 'the title taken from the message' })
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

test('a card opened on its board takes notes with a mention, a label, a file and a comment, and is shared to a channel', async () => {
  const launch = await boardNamed('Product launch')
  const doc = await boardDoc(launch.id)
  const card = doc.columns.flatMap((c) => c.cards).find((c) => c.title === 'Record the demo video')
  const ready = doc.labels.find((l) => l.name === 'ready')

  await press('[data-testid="rail-item"][data-path="/board"]')
  await press(`[data-testid="board-row"][data-board-id="${launch.id}"]`)
  await press(`[data-testid="board-card"][aria-label="${card.title}"]`)
  await session.waitFor(async () => (await textOf('[data-testid="card-sheet-title-button"]')) === card.title, { what: 'the card in its sheet' })

  // Notes with a mention picked from the list.
  await press('[data-testid="card-sheet-notes"]')
  const notes = await shown('#board-card-description')
  await session.sendKeys(notes, 'Please cut it with @Da')
  await session.waitFor(() => count('[data-testid="mention-suggestion"]'), { what: 'the member list' })
  await session.sendKeys(notes, '\uE007')
  await session.sendKeys(notes, 'before Friday')
  await press('[data-testid="card-sheet-notes-save"]')
  await session.waitFor(async () => (await cardIn(launch.id, card.id)).description === 'Please cut it with @Dara before Friday', { what: 'the notes saved' })
  const saved = await cardIn(launch.id, card.id)
  assert.deepEqual(saved.description_mentions.map((m) => [m.kind, m.user_id, m.start_offset, m.length]), [['user', daraId, 19, 5]])
  await session.waitFor(() => count('[data-testid="card-sheet"] [data-testid="mention-chip"]'), { what: 'the mention drawn as a chip' })

  // A label from the label menu.
  await press('[data-testid="card-sheet-labels"]')
  await press(`[data-testid="board-label-option"][data-label-id="${ready.id}"]`)
  await session.waitFor(async () => (await cardIn(launch.id, card.id)).label_ids.includes(ready.id), { what: 'the label saved' })
  // Escape closes the menu and leaves the sheet open.
  await session.sendKeys(await session.find(`[data-testid="board-label-option"][data-label-id="${ready.id}"]`), '\uE00C')
  await session.waitFor(async () => (await count('[data-testid="board-label-menu"]')) === 0, { what: 'the label menu closed' })
  assert.equal(await count('[data-testid="card-sheet"]'), 1, 'the sheet stays open')

  // A file, put where the desktop chooser puts it; it saves itself once uploaded.
  await chooseFile('[data-testid="card-sheet-file-input"]', 'plan.gif', 'image/gif', animatedGif(48, 32, 1).toString('base64'))
  await session.waitFor(async () => (await cardIn(launch.id, card.id)).attachments.some((a) => a.name === 'plan.gif'), { what: 'the file attached', timeout: 20_000 })
  await session.waitFor(() => count('[data-testid="card-sheet"] [data-testid="board-attachment-tile"]'), { what: 'the file shown' })

  // A comment.
  await press('[data-testid="board-comment-open"]')
  const comment = await shown('[data-testid="board-comment-field"]')
  await session.sendKeys(comment, 'Storyboard is in the drive\uE007')
  await session.waitFor(async () => (await textOf('[data-testid="board-comment-body"]')) === 'Storyboard is in the drive', { what: 'the comment shown' })
  const comments = (await serviceRequest(me.token, 'GET', `/teams/${team}/boards/${launch.id}/cards/${card.id}/comments`)).body.comments
  assert.deepEqual(comments.map((c) => c.body).slice(-1), ['Storyboard is in the drive'])
  await shots('open-card')

  // Shared into engineering with a note; the message's card chip opens the card again.
  await press('[data-testid="card-sheet-actions"]')
  await press('[data-testid="card-sheet-share"]')
  await session.sendKeys(await shown('[data-testid="board-share-pick"] input'), 'engi')
  await press(`[data-testid="board-share-destination"][data-channel-id="${channelId('engineering')}"]`)
  await session.sendKeys(await shown('[data-testid="board-share-note"]'), 'For the release')
  await shots('share')
  await press('[data-testid="board-share-send"]')
  await toastSays('Shared to engineering')
  const history = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${channelId('engineering')}/messages`)).body.messages
  const shared = history.find((m) => m.content === `For the release\n#${card.title}`)
  assert.ok(shared, 'the message is in engineering')
  assert.deepEqual(shared.mentions.at(-1), { kind: 'card', user_id: null, card_id: card.id, start_offset: 16, length: card.title.length + 1, board_id: launch.id, card_title: card.title, is_active: true })

  await session.sendKeys(await session.find('body'), '\uE00C')
  await session.waitFor(async () => (await count('[data-testid="card-sheet"]')) === 0, { what: 'the sheet closed' })
  await openChannel('engineering')
  const chip = `[data-message-id="${shared.id}"] [data-testid="mention-chip"]`
  await session.waitFor(() => count(chip), { what: 'the card chip in engineering', timeout: 20_000 })
  await press(chip)
  await session.waitFor(async () => (await js('return location.pathname + location.search')) === `/board/${launch.id}?card=${card.id}`, { what: 'the card address' })
  await session.waitFor(async () => (await textOf('[data-testid="card-sheet-title-button"]')) === card.title, { what: 'the card open again' })
})
