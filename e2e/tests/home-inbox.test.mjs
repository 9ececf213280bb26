// The home tab, the channel switcher, direct messages and the inbox in the real window against the
// local chat service, as a new user would use them; other members act through the service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { path, signIn, type } from '../lib/signInScreen.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const DARA = '+85512000002'

let service
let program
let session
let me
let team
let dara
let people

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  dara = await tokenOf(DARA)
  people = (await serviceRequest(me.token, 'GET', `/teams/${team}/roster`)).body.members
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

async function tokenOf(phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verified = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verified.status, 200, JSON.stringify(verified.body))
  return verified.body.token
}

const js = (script, ...args) => session.execute(script, ...args)
const count = (css) => js('return document.querySelectorAll(arguments[0]).length', css)
const textOf = (css) => js('return document.querySelector(arguments[0])?.textContent.trim() ?? null', css)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const channelId = async (name) =>
  (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === name).id
const row = (id) => `[data-testid="channel-row"][data-channel-id="${id}"]`
/** Section → the channel names in it, top to bottom ("home-pinned", "home-unread", "home-channels", "home-archived"). */
const sections = () =>
  js(`const out = {}
    const name = (r) => r.querySelector('[data-testid=channel-row-name]').textContent.trim()
    const pinned = [...document.querySelectorAll('[data-testid=home-pinned] [data-testid=channel-row]')].map(name)
    if (pinned.length) out['home-pinned'] = pinned
    for (const r of document.querySelectorAll('[data-testid=home-view] [data-testid=channel-row][data-section]'))
      (out['home-' + r.dataset.section] ??= []).push(name(r))
    return out`)

/** Clicks once nothing covers the target any more (a banner or a screen still sliding in). */
async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}
const click = (_session, testId) => press(`[data-testid="${testId}"]`)

async function rail(tab) {
  await press(`[data-testid="rail-item"][data-path="${tab}"]`)
}

async function clickText(css, text) {
  await session.waitFor(async () => (await js('return [...document.querySelectorAll(arguments[0])].some((e) => e.textContent.includes(arguments[1]))', css, text)), { what: `"${text}"` })
  const el = await js('return [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.includes(arguments[1]))', css, text)
  await session.waitFor(async () => {
    await session.click(el[ELEMENT])
    return true
  }, { what: `a click on "${text}"` })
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

async function shots(name) {
  mkdirSync(artifacts, { recursive: true })
  for (const theme of ['light', 'dark']) {
    await js('document.documentElement.dataset.theme = arguments[0]; document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
    await pause(400)
    writeFileSync(resolve(artifacts, `${name}-${theme}.png`), await session.screenshot())
  }
}

test('the home lists the team channels in their sections; a message from another member moves its row live', async () => {
  await session.waitFor(async () => (await count('[data-testid="channel-row"]')) >= 5, { what: 'the channel rows', timeout: 20_000 })
  const all = Object.values(await sections()).flat()
  for (const name of ['general', 'announcements', 'design', 'engineering', 'random']) assert.ok(all.includes(name), name)
  assert.equal(await textOf('[data-testid="home-view"] header h1'), 'Halvoren Demo')
  // Every row has a preview line, never an empty one.
  const previews = await js('return [...document.querySelectorAll("[data-testid=channel-row-preview]")].map((e) => e.textContent.trim())')
  assert.ok(previews.every((p) => p.length > 0), JSON.stringify(previews))

  const design = await channelId('design')
  const unreadBefore = Number((await textOf(`${row(design)} [data-testid="channel-row-unread"]`)) ?? 0)
  await serviceRequest(dara, 'POST', `/teams/${team}/channels/${design}/messages`, { content: 'Mock-ups are ready' })
  await session.waitFor(async () => (await sections())['home-unread']?.includes('design'), { what: 'design under "Unread"' })
  assert.equal(await textOf('[data-testid="home-section-heading"][data-section="unread"]'), 'Unread')
  await session.waitFor(async () => (await textOf(`${row(design)} [data-testid="channel-row-preview"]`)) === 'Dara: Mock-ups are ready', { what: 'the new preview' })
  await session.waitFor(async () => Number(await textOf(`${row(design)} [data-testid="channel-row-unread"]`)) === unreadBefore + 1, { what: 'the count one up' })
  assert.match(await textOf(`${row(design)} [data-testid="channel-row-time"]`), /^\d{1,2}:\d\d [AP]M$/)
  await shots('home')
})

test('creating a channel: bad names get clear texts, a good one opens and the switcher finds it', async () => {
  await click(session, 'new-channel')
  await session.waitFor(async () => (await count('[data-testid="create-channel-form"]')) === 1, { what: 'the create sheet' })
  const submitDisabled = () => js('return document.querySelector("[data-testid=create-channel-submit]").disabled')
  // WebDriver's keys cannot carry characters outside the basic plane; those go in as one input event.
  const setName = async (value) => {
    const astral = [...value].some((c) => c.codePointAt(0) > 0xffff)
    await js('const f = document.querySelector("[data-testid=channel-name-input]"); f.value = arguments[0]; f.dispatchEvent(new Event("input"))', astral ? value : '')
    if (!astral) await type(session, 'channel-name-input', value)
  }
  await setName('    ')
  assert.equal(await submitDisabled(), true, 'only blanks: nothing to create')
  await setName('🚚')
  await click(session, 'create-channel-submit')
  assert.equal(await textOf('[data-testid="channel-name-error"]'), 'Channel names need at least 2 characters.')
  await setName('w'.repeat(61))
  assert.equal(await textOf('[data-testid="channel-name-counter"]'), '60/60', 'the field stops at 60 code points')
  await setName('🚚'.repeat(40))
  assert.equal(await textOf('[data-testid="channel-name-counter"]'), '40/60', 'emoji count once each')
  await setName('General')
  await click(session, 'create-channel-submit')
  await session.waitFor(async () => (await textOf('[data-testid="create-channel-error"]')) === 'A channel with that name already exists.', { what: 'the name-taken text' })
  await shots('create-channel')
  await setName('Warehouse')
  await click(session, 'create-channel-submit')
  await session.waitFor(async () => (await count('[data-testid="create-channel-form"]')) === 0, { what: 'the sheet to close' })
  const warehouse = await channelId('Warehouse')
  await session.waitFor(async () => (await path(session)) === `/chats/${warehouse}`, { what: 'the new channel open' })
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0])?.getAttribute("aria-current")', `[data-testid="home-view"] ${row(warehouse)}`)) === 'page', { what: 'the new row selected' })

  await click(session, 'new-channel')
  await session.waitFor(async () => (await count('[data-testid="create-channel-form"]')) === 1, { what: 'the create sheet again' })
  await setName('Hardware')
  await click(session, 'create-channel-submit')
  await session.waitFor(async () => (await count('[data-testid="create-channel-form"]')) === 0, { what: 'the sheet to close again' })
  await click(session, 'home-search')
  await session.waitFor(async () => (await path(session)) === '/search', { what: 'the switcher' })
  await session.waitFor(async () => (await js('return document.activeElement?.type')) === 'search', { what: 'the focused field' })
  await js('return document.activeElement').then((el) => session.sendKeys(el[ELEMENT], 'ware'))
  const names = () => js('return [...document.querySelectorAll("[data-testid=search-view] [data-testid=channel-row-name]")].map((e) => e.textContent.trim())')
  await session.waitFor(async () => (await names()).length === 2 && (await names())[1] === 'Hardware', { what: 'the ranked results' })
  assert.deepEqual(await names(), ['Warehouse', 'Hardware'])
  await shots('switcher')
  await js('return document.activeElement').then((el) => session.sendKeys(el[ELEMENT], 'zzz'))
  await session.waitFor(async () => (await textOf('[data-testid="switcher-empty"] p')) === 'No channels match', { what: 'the no-match text' })
  await js('const f = document.activeElement; f.value = "ware"; f.dispatchEvent(new Event("input"))')
  await clickText('[data-testid="search-view"] [data-testid="channel-row"]', 'Warehouse')
  await session.waitFor(async () => (await path(session)) === `/chats/${warehouse}`, { what: 'the chosen channel' })
})

test('pinning from the row menu moves the channel to the top at once', async () => {
  await rail('/home')
  const random = await channelId('random')
  await rightClick(`[data-testid="home-view"] ${row(random)}`)
  await clickText('[data-testid="sheet-action"]', 'Pin to top')
  await session.waitFor(async () => (await sections())['home-pinned']?.[0] === 'random', { what: 'random pinned on top' })
  // The tilted pin shows only while the row has no counts to show.
  const counted = await count(`[data-testid="home-pinned"] ${row(random)} [data-testid="channel-row-unread"]`)
  assert.equal(await count(`[data-testid="home-pinned"] ${row(random)} [data-testid="channel-row-pin"]`), counted ? 0 : 1)
  // The row moves before the service has answered: the pin reaches it a moment later.
  const pinnedAtService = async () => (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.id === random)?.pinned_at
  await session.waitFor(pinnedAtService, { what: 'the pin at the service' })
})

test('a new message picks a teammate; a conversation whose peer left can be hidden and is found under hidden', async () => {
  const vannak = people.find((p) => p.display_name === 'Vannak')
  await rail('/dm')
  await session.waitFor(async () => (await count('[data-testid="dm-view"]')) === 1, { what: 'the DM list' })
  await shots('dm-list')
  await click(session, 'dm-new')
  await session.waitFor(async () => (await path(session)) === '/dm/search', { what: 'the people search' })
  await session.waitFor(async () => (await count('[data-testid="member-card"]')) >= 5, { what: 'the teammates' })
  assert.equal(await count(`[data-testid="member-card"][data-user-id="${me.user.id}"]`), 0, 'not the user')
  await session.waitFor(async () => (await js('return document.activeElement?.type')) === 'search', { what: 'the focused field' })
  await js('return document.activeElement').then((el) => session.sendKeys(el[ELEMENT], 'van'))
  await session.waitFor(async () => (await count('[data-testid="member-card"]')) === 1, { what: 'one match' })
  await shots('people-search')
  await click(session, 'member-card')
  await session.waitFor(async () => (await path(session)) === `/dm/new/${vannak.id}`, { what: 'the new conversation route' })

  // The conversation exists (as the chat screen would start it); then Vannak leaves the team.
  const dm = (await serviceRequest(me.token, 'POST', `/teams/${team}/dms`, { user_id: vannak.id })).body.channel
  await serviceRequest(me.token, 'POST', `/teams/${team}/channels/${dm.id}/messages`, { content: 'See you Monday' })
  assert.equal((await serviceRequest(me.token, 'DELETE', `/teams/${team}/members/${vannak.id}`)).status, 204)
  await js('location.assign("/dm")')
  const dmRow = `[data-testid="dm-row"][data-channel-id="${dm.id}"]`
  await session.waitFor(async () => (await count(dmRow)) === 1, { what: 'the conversation row', timeout: 20_000 })
  assert.match(await textOf(dmRow), /Deleted account/)
  assert.equal(await textOf(`${dmRow} [data-testid="dm-row-preview"]`), 'You: See you Monday')
  await rightClick(dmRow)
  await clickText('[data-testid="sheet-action"]', 'Hide chat')
  await session.waitFor(async () => (await count(dmRow)) === 0, { what: 'the row hidden' })
  await click(session, 'dm-more')
  await clickText('[data-testid="dm-hidden-item"]', 'Hidden chats')
  await session.waitFor(async () => (await path(session)) === '/dm/hidden', { what: 'the hidden list' })
  await session.waitFor(async () => (await count(`[data-testid="dm-hidden-list"] ${dmRow}`)) === 1, { what: 'the hidden row' })
  await shots('dm-hidden')
  const saved = (await serviceRequest(me.token, 'GET', `/teams/${team}/dms`)).body.channels.find((c) => c.id === dm.id)
  assert.ok(saved.hidden_at, 'the service holds it hidden')
})

test('the inbox lists a mention and a reaction by another member; mark all read clears them; an item opens its message', async () => {
  const general = await channelId('general')
  const text = 'Please check @Sokha'
  // The user's own message first: writing reads the channel up to it.
  const mine = (await serviceRequest(me.token, 'POST', `/teams/${team}/channels/${general}/messages`, { content: 'Shipping today' })).body
  await serviceRequest(dara, 'PUT', `/teams/${team}/channels/${general}/messages/${mine.id}/reaction`, { emoji: '🎉' })
  const mention = (await serviceRequest(dara, 'POST', `/teams/${team}/channels/${general}/messages`, {
    content: text, mentions: [{ kind: 'user', user_id: me.user.id, start_offset: text.indexOf('@'), length: 6 }],
  })).body

  await rail('/inbox')
  const rows = () => js('return [...document.querySelectorAll("[data-testid=inbox-row]")].map((e) => [e.dataset.kind, e.querySelector("[data-testid=inbox-row-text]").textContent.trim()])')
  await session.waitFor(async () => (await rows()).some(([k]) => k === 'reaction') && (await rows()).some(([k]) => k === 'mention'), { what: 'the new items', timeout: 20_000 })
  const list = await rows()
  assert.deepEqual(list.find(([k]) => k === 'reaction'), ['reaction', '🎉 reacted to your message'])
  assert.ok(list.some(([k, t]) => k === 'mention' && t === text), JSON.stringify(list))
  // The newest rows are these two: the viewer's mention in bold, the reaction with its quoted message.
  assert.equal(await js('return document.querySelector("[data-testid=inbox-row][data-kind=mention] strong")?.textContent'), '@Sokha')
  assert.match(await textOf('[data-testid="inbox-row"][data-kind="reaction"] [data-testid="inbox-preview"]'), /Shipping today/)
  assert.ok((await count('[data-testid="inbox-unread-dot"]')) >= 1)
  await shots('inbox')

  await click(session, 'inbox-more')
  await click(session, 'inbox-mark-all')
  await session.waitFor(async () => (await count('[data-testid="inbox-unread-dot"]')) === 0, { what: 'no unread dots' })
  await rail('/home')
  await session.waitFor(async () => (await count(`[data-testid="home-view"] ${row(general)} [data-testid="channel-row-unread"]`)) === 0, { what: 'general read' })
  await rail('/inbox')

  const cursor = await js('return document.querySelector("[data-testid=inbox-row][data-kind=mention]").dataset.cursor')
  await press(`[data-testid="inbox-row"][data-cursor="${cursor}"]`)
  // The chat screen takes the message from the address, drops the query and shows the message.
  await session.waitFor(async () => (await js('return location.pathname + location.search')) === `/chats/${general}`, { what: 'the message route' })
  await session.waitFor(() => js('return !!document.querySelector(`[data-message-id="${arguments[0]}"]`)', mention.id), { what: 'the mentioning message shown', timeout: 15_000 })
  assert.equal(await js('return document.querySelector(arguments[0]).getAttribute("aria-current")', `[data-testid="inbox-row"][data-cursor="${cursor}"]`), 'page')
})

test('with the inbox open a new reaction shows at once; opening it reads it on the service too', async () => {
  const general = await channelId('general')
  await rail('/inbox')
  const content = 'Release notes are up'
  const mine = (await serviceRequest(me.token, 'POST', `/teams/${team}/channels/${general}/messages`, { content })).body
  // The user's own message reads the channel up to it: opening the reaction later moves no read position.
  await session.waitFor(async () => {
    const channels = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels
    return channels.find((c) => c.id === general).last_read_seq >= mine.seq
  }, { what: 'the channel read up to the own message', timeout: 15_000 })
  // The window's own read mark for that message goes out 1.5 s after it: the reaction comes later.
  await pause(3000)
  await serviceRequest(dara, 'PUT', `/teams/${team}/channels/${general}/messages/${mine.id}/reaction`, { emoji: '👀' })

  const cursorOfRow = () => js(`const row = [...document.querySelectorAll('[data-testid=inbox-row][data-kind=reaction]')]
    .find((r) => r.querySelector('[data-testid=inbox-preview]')?.textContent.includes(arguments[0]))
    return row && row.querySelector('[data-testid=inbox-unread-dot]') ? row.dataset.cursor : null`, content)
  const serviceSays = async () =>
    (await serviceRequest(me.token, 'GET', `/teams/${team}/mentions?kind=reaction&limit=30`)).body.items.find((i) => i.message_id === mine.id)
  await session.waitFor(cursorOfRow, { what: 'the new reaction in the open inbox', timeout: 15_000 })
  assert.equal((await serviceSays()).is_unread, true)
  await press(`[data-testid="inbox-row"][data-cursor="${await cursorOfRow()}"]`)

  await session.waitFor(async () => (await serviceSays())?.is_unread === false, { what: 'the reaction read on the service', timeout: 15_000 })
})
