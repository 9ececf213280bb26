// The details of channels and people in the real window against the local chat service, used as a
// person would: the header opens a channel's details, where it is renamed and its notifications
// changed; members are added and removed by the channel admin, while a plain member is refused; a
// sender's name opens their profile, whose "Message" opens the conversation; the shared files page
// and open in the viewer. In the Files tab a folder is made, a file moved into it and saved.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { x, waitUntil } from '../lib/desktop.mjs'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { memberToken, openMemberSocket } from '../lib/memberSocket.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'details-panels')
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const DARA = '+85512000002'
const BOPHA = '+85512000003'
const keys = fileURLToPath(new URL('../lib/x11keys.py', import.meta.url))
const run = promisify(execFile)

let service
let program
let session
let me
let team
let dara
let daraId
let bopha
let bophaId
let downloads

before(async () => {
  service = await startService()
  const home = freshHome()
  downloads = join(home.home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  program = await startProgram({ home })
  session = program.session
  me = await signIn(session, service)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  const signedDara = await memberToken(service, DARA)
  dara = signedDara.token
  daraId = signedDara.user.id
  // One sign-in each: an authenticator code is taken once.
  const signedBopha = await memberToken(service, BOPHA)
  bopha = signedBopha.token
  bophaId = signedBopha.user.id
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

const js = (script, ...args) => session.execute(script, ...args)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const textOf = (css) => js('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
const count = (css) => js('return document.querySelectorAll(arguments[0]).length', css)
const shown = (css) => js('return !!document.querySelector(arguments[0])', css)
const go = (path) => js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', path)
const channelsAs = async (token) => (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels
const channelNamed = async (name) => (await channelsAs(me.token)).find((c) => c.name === name)

/** Clicks once nothing covers the target any more (a dialog still growing in). */
async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}
const tap = (testId) => press(`[data-testid="${testId}"]`)

/**
 * Clicks the first element of `css` holding `text`. With `inView`, only one a person sees now: the
 * point at its centre hits it (a name scrolled out of a long list, or under the header, does not count).
 */
async function pressText(css, text, { inView = false } = {}) {
  const el = await session.waitFor(
    // Kept lists of other channels stay in the page, inert: only what a person can reach counts.
    () =>
      js(
        `return [...document.querySelectorAll(arguments[0])].find((e) => {
          if (e.closest("[inert]") || !e.textContent.includes(arguments[1])) return false
          if (!arguments[2]) return true
          const box = e.getBoundingClientRect()
          const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)
          return !!hit && e.contains(hit)
        }) ?? null`,
        css,
        text,
        inView,
      ),
    { what: `"${text}" in ${css}`, timeout: inView ? 20_000 : undefined },
  )
  await session.waitFor(async () => {
    await session.click(el[ELEMENT])
    return true
  }, { what: `a click on "${text}"` })
}

async function typeInto(css, text) {
  const field = await session.find(css)
  await js('const f = document.querySelector(arguments[0]); f.value = ""; f.dispatchEvent(new Event("input", { bubbles: true }))', css)
  await session.sendKeys(field, text)
}

async function shots(name) {
  mkdirSync(ARTIFACTS, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
    await pause(500)
    writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
  }
  await js('document.documentElement.setAttribute("data-theme", "light")')
}

/** Opens a channel from its row in the list when it has one, as a person would, else by its address. */
async function openChannel(id, name) {
  const row = `[data-testid="channel-row"][data-channel-id="${id}"]`
  if (await shown(row)) await press(row)
  else await go(`/chats/${id}`)
  await session.waitFor(async () => (await textOf('[data-testid="chat-header-heading"]')) === name, { what: `the ${name} channel`, timeout: 20_000 })
}

/** Escape closes the top layer first (a member list or viewer), then the details. */
async function closeDetails() {
  await session.waitFor(async () => {
    if (!(await shown('[data-testid="details-dialog"]'))) return true
    await js('dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))')
    await pause(500)
    return false
  }, { what: 'the details to close', timeout: 20_000 })
}

/** The thumbnails of the media grid in the card's view have loaded and have a picture. */
async function thumbnailsPainted() {
  await session.waitFor(
    () =>
      js(`const card = document.querySelector('[data-testid="details-dialog"]').getBoundingClientRect()
        const shown = [...document.querySelectorAll('[data-testid="media-tile"] img')].filter((img) => img.getBoundingClientRect().top < card.bottom)
        return shown.length > 0 && shown.every((img) => img.complete && img.naturalWidth > 0)`),
    { what: 'the media thumbnails painted', timeout: 20_000 },
  )
}

test('the header opens the channel details; a rename reaches another member live, a notification level the service', async () => {
  const design = await channelNamed('design')
  await openChannel(design.id, 'design')
  await tap('chat-header-title')
  await session.waitFor(async () => (await textOf('[data-testid="channel-header-name"]')) === 'design', { what: 'the channel details' })
  await session.waitFor(async () => /media|file/.test((await textOf('[data-testid="details-counts"]')) ?? ''), { what: 'the shared counts' })
  await thumbnailsPainted()
  await shots('channel-details')

  await tap('details-notify-tile')
  await pressText('[data-testid="notify-level-option"]', 'Mentions only')
  await session.waitFor(async () => (await channelNamed('design')).notify_level === 'mentions', { what: 'the level at the service' })
  assert.match(await textOf('[data-testid="details-notify-tile"]'), /Mentions only/)

  await tap('details-actions')
  await tap('details-edit')
  await typeInto('[data-testid="edit-channel-name"]', 'x'.repeat(70))
  assert.equal(await textOf('[data-testid="edit-channel-counter"]'), '60/60')
  await typeInto('[data-testid="edit-channel-name"]', 'design-studio')
  await shots('edit-channel')
  // Dara is signed in elsewhere: her client is told of the edit at once and reloads her list.
  const daraClient = await openMemberSocket(service, team, dara)
  try {
    await tap('edit-channel-save')
    const told = await daraClient.next((f) => f.type === 'channel_membership_changed' && f.payload.channel_id === design.id)
    assert.deepEqual(told.payload, { channel_id: design.id, user_id: daraId, action: 'updated' })
  } finally {
    daraClient.close()
  }
  await session.waitFor(async () => (await channelsAs(dara)).some((c) => c.id === design.id && c.name === 'design-studio'), { what: 'the new name for Dara' })
  await session.waitFor(async () => (await textOf('[data-testid="channel-header-name"]')) === 'design-studio', { what: 'the new name in the panel' })
  await tap('details-close')
  await session.waitFor(async () => !(await shown('[data-testid="details-dialog"]')), { what: 'the details to close' })
})

test('the channel admin adds and removes a member; a plain member gets no such controls and is refused', async () => {
  const created = await serviceRequest(me.token, 'POST', `/teams/${team}/channels`, { name: 'launch-crew', description: 'Release week' })
  const crew = created.body.channel
  // Dara's channel, which the signed-in user joins as a plain member.
  const theirs = (await serviceRequest(dara, 'POST', `/teams/${team}/channels`, { name: 'dara-notes' })).body.channel
  await serviceRequest(me.token, 'POST', `/teams/${team}/channels/${theirs.id}/members`, { user_id: me.user.id })
  await serviceRequest(dara, 'POST', `/teams/${team}/channels/${theirs.id}/members`, { user_id: bophaId })
  // Channels made elsewhere show after a fresh start.
  await js('location.reload()')
  // The chat screen takes up the address it started on before it follows a new one.
  await session.waitFor(async () => (await textOf('[data-testid="chat-header-heading"]')) === 'design-studio', { what: 'the app again', timeout: 20_000 })
  await pause(1000)
  await openChannel(crew.id, 'launch-crew')
  await tap('chat-header-title')
  await tap('details-members-tile')
  await session.waitFor(async () => (await count('[data-testid="channel-member-row"]')) === 1, { what: 'the lone member' })
  await tap('members-add')
  await pressText('[data-testid="invite-candidate"]', 'Bopha')
  await session.waitFor(async () => (await count('[data-testid="channel-member-row"]')) === 2, { what: 'Bopha in the list' })
  await shots('invite-sheet')
  await js('dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))')
  await session.waitFor(async () => !(await shown('[data-testid="invite-sheet"]')), { what: 'the picker to close' })
  await shots('members-panel')
  await press('[data-testid="channel-member-remove"]')
  await pressText('[role="alertdialog"] button', 'Remove')
  await session.waitFor(async () => (await count('[data-testid="channel-member-row"]')) === 1, { what: 'Bopha removed' })
  const members = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${crew.id}/members`)).body.members
  assert.deepEqual(members.map((m) => m.display_name), ['Sokha'])

  // In Dara's channel the signed-in user is a plain member: no add or remove here.
  await tap('members-back')
  await closeDetails()
  await openChannel(theirs.id, 'dara-notes')
  await tap('chat-header-title')
  await tap('details-members-tile')
  await session.waitFor(async () => (await count('[data-testid="channel-member-row"]')) === 3, { what: 'the three members' })
  assert.equal(await count('[data-testid="members-add"], [data-testid="channel-member-remove"]'), 0)
  // The service judges: a plain member's removal of someone else is refused.
  const refused = await serviceRequest(me.token, 'DELETE', `/teams/${team}/channels/${theirs.id}/members/${bophaId}`)
  assert.equal(refused.status, 403)
  assert.equal((await serviceRequest(bopha, 'POST', `/teams/${team}/channels/${crew.id}/folders`, { name: 'Mine' })).status, 403)
  await tap('members-back')
  await closeDetails()
})

test('a sender name opens their profile, and "Message" opens the conversation with them', async () => {
  const general = await channelNamed('general')
  await serviceRequest(dara, 'POST', `/teams/${team}/channels/${general.id}/messages`, { content: 'Profile check from Dara' })
  await openChannel(general.id, 'general')
  // The first of Dara's names in the page may be scrolled out of sight: the one on screen is clicked.
  await pressText('[data-testid="sender-name"]', 'Dara', { inView: true })
  await session.waitFor(async () => (await textOf('[data-testid="direct-name"]')) === 'Dara', { what: "Dara's profile", timeout: 20_000 })
  assert.match(await textOf('[data-testid="direct-chips"]'), /Admin/i)
  await shots('person-details')
  await tap('direct-message-tile')
  await session.waitFor(async () => (await textOf('[data-testid="chat-header-heading"]')) === 'Dara', { what: 'the conversation with Dara' })
  assert.match(await js('return location.pathname'), /^\/dm\//)
})

test('shared files page to the end, and a picture opens in the viewer', async () => {
  const engineering = await channelNamed('engineering')
  const all = []
  for (let before = ''; ;) {
    const page = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${engineering.id}/files?limit=30${before}`)).body
    all.push(...page.files)
    if (!page.has_more) break
    before = `&before_seq=${page.files.at(-1).seq}`
  }
  const documents = all.filter((f) => !/^(image|video)\//.test(f.file_mime_type ?? ''))
  await openChannel(engineering.id, 'engineering')
  await tap('chat-header-title')
  await session.waitFor(async () => (await count('[data-testid="media-tile"]')) > 0, { what: 'the media grid' })
  await pressText('[data-testid="shared-content"] button', 'Files')
  // Scrolling the panel pages until the list ends at the channel's oldest document; only the rows
  // near the view are drawn, the list's height holds every one.
  const oldest = documents.at(-1).file_name
  await session.waitFor(async () => {
    await js('const s = document.querySelector("[data-testid=details-dialog] .pull-scroller"); s.scrollTop = s.scrollHeight')
    if (await shown('[data-testid="shared-sentinel"]')) return false
    const names = await js('return [...document.querySelectorAll("[data-testid=file-row-name]")].map((n) => n.textContent.trim())')
    return names.at(-1) === oldest
  }, { what: `${documents.length} documents down to ${oldest}`, timeout: 20_000 })
  const listHeight = await js('return document.querySelector("[data-testid=shared-content] [data-testid=file-row]").closest("[style*=height]").parentElement.parentElement.offsetHeight')
  assert.equal(listHeight, documents.length * 56)
  await shots('shared-files')
  await pressText('[data-testid="shared-content"] button', 'Media')
  await js('document.querySelector("[data-testid=details-dialog] .pull-scroller").scrollTop = 0')
  await thumbnailsPainted()
  await press('[data-testid="media-tile"]')
  await session.waitFor(() => shown('[data-testid="media-viewer"]'), { what: 'the media viewer' })
  // Nothing of the card is drawn over the picture (its scroll bar showed through as a line).
  assert.equal(await js('return getComputedStyle(document.querySelector("[data-testid=details-dialog]")).visibility'), 'hidden')
  await shots('shared-viewer')
  await tap('media-close')
  await session.waitFor(async () => !(await shown('[data-testid="media-viewer"]')), { what: 'the viewer to close' })
  await closeDetails()
})

test('the Files tab: a new folder, a file moved into it, and the file saved to Downloads', async () => {
  const design = await channelNamed('design-studio')
  await press('[data-testid="rail-item"][data-path="/files"]')
  await session.waitFor(async () => (await count('[data-testid="files-channel"]')) > 0, { what: 'the channel column', timeout: 20_000 })
  await pressText('[data-testid="files-channel"]', 'design-studio')
  await session.waitFor(async () => (await count('[data-testid="folder-row"]')) > 0 && (await count('[data-testid="file-row"]')) > 0, { what: 'folders and unfiled files', timeout: 20_000 })
  await shots('files-view')

  await tap('files-new-folder')
  await typeInto('[data-testid="folder-name-input"]', 'Launch assets')
  await tap('folder-name-save')
  await session.waitFor(() => js('return [...document.querySelectorAll("[data-testid=folder-name]")].some((n) => n.textContent === "Launch assets")'), { what: 'the new folder' })
  const folder = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${design.id}/folders`)).body.folders.find((f) => f.name === 'Launch assets')
  assert.ok(folder)

  const name = await textOf('[data-testid="file-row"] [data-testid="file-row-name"]')
  await press('[data-testid="file-row-actions"]')
  await tap('file-move')
  await pressText('[data-testid="move-target"]', 'Launch assets')
  await session.waitFor(async () => {
    const inFolder = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels/${design.id}/files?folder_id=${folder.id}`)).body.files
    return inFolder.some((f) => f.file_name === name)
  }, { what: 'the file in the folder at the service' })
  await pressText('[data-testid="folder-name"]', 'Launch assets')
  await session.waitFor(async () => (await textOf('[data-testid="file-row-name"]')) === name, { what: 'the file in the open folder' })
  await shots('files-folder')

  await press('[data-testid="file-row-actions"]')
  await tap('file-save')
  const dialog = await waitUntil(async () => Number(await x('find', 'Save to Downloads')), 'the save dialog', 30_000)
  await run('/usr/bin/python3', [keys, 'press', String(dialog), 'Return'])
  await waitUntil(() => existsSync(join(downloads, name)) && readFileSync(join(downloads, name)).length > 0, 'the saved file', 30_000)
})
