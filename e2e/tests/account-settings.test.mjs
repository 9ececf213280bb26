// The account tab, the settings and storage screen, members and devices in the real window against
// the local chat service, as the team's owner would use them; other members act through the service.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { jpegInfo } from '../lib/jpeg.mjs'
import { appId, startProgram } from '../lib/program.mjs'
import { startSecondClient } from '../lib/secondClient.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'
import { openTeamSocket, signInMember, takeCodeStep } from '../lib/teamMember.mjs'

const artifacts = resolve(process.env.HALVOREN_ARTIFACTS ?? 'artifacts')
const BOPHA = '+85512000003'
const BOPHA_SIGN_IN = { phone: BOPHA, dial: '+855', national: '12000003' }

let service
let program
let session
let me
let team

before(async () => {
  service = await startService()
  program = await startProgram()
  session = program.session
  me = await signIn(session, service)
  team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
})

after(async () => {
  await program?.stop()
  program?.home.remove()
  await service?.stop()
})

const js = (script, ...args) => session.execute(script, ...args)
const count = (css) => js('return document.querySelectorAll(arguments[0]).length', css)
const textOf = (css) => js('return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, " ").trim() ?? null', css)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))
const shown = (testId) => session.waitFor(async () => (await count(`[data-testid="${testId}"]`)) > 0, { what: testId, timeout: 20_000 })

async function press(css) {
  await session.waitFor(async () => {
    await session.click(await session.find(css))
    return true
  }, { what: `a click on ${css}` })
}
const pressId = (testId) => press(`[data-testid="${testId}"]`)
/** The confirm button of the dialog on top. */
const confirmDialog = () => press('[role="alertdialog"] button:last-of-type')

async function typeInto(css, value) {
  await js('const f = document.querySelector(arguments[0]); f.value = ""; f.dispatchEvent(new Event("input"))', css)
  await session.sendKeys(await session.find(css), value)
}

async function openAccount() {
  await press('[data-testid="rail-item"][data-path="/account"]')
  await shown('account-view')
}

/** The current screen in English light and Khmer dark: the stored choices, read again by a reload. */
async function shots(name, testId) {
  mkdirSync(artifacts, { recursive: true })
  for (const [theme, locale] of [['light', 'en'], ['dark', 'km']]) {
    await js('localStorage.setItem("theme", arguments[0]); localStorage.setItem("locale", arguments[1]); location.reload()', theme, locale)
    await session.waitFor(async () => (await js('return document.documentElement.dataset.theme')) === theme, { what: `the ${theme} theme`, timeout: 30_000 })
    await shown(testId)
    await pause(1200)
    writeFileSync(resolve(artifacts, `${name}-${theme}-${locale}.png`), await session.screenshot())
  }
  await js('localStorage.setItem("theme", "light"); localStorage.setItem("locale", "en"); location.reload()')
  await session.waitFor(async () => (await js('return document.documentElement.dataset.theme')) === 'light', { what: 'the light theme', timeout: 30_000 })
  await shown(testId)
}

test('the account tab shows who the user is and leads to the settings; Khmer and dark change the whole window and survive a restart', async () => {
  await openAccount()
  assert.equal(await textOf('[data-testid="account-nickname"]'), 'Sokha')
  assert.equal(await textOf('[data-testid="account-version"]'), 'Halvoren Desktop v1.1.14')
  await pressId('account-settings')
  await shown('settings-view')
  await press('[data-testid="settings-theme"] [data-value="dark"]')
  await session.waitFor(async () => (await js('return document.documentElement.dataset.theme')) === 'dark', { what: 'the dark theme' })
  await pressId('settings-app-language')
  await session.waitFor(async () => (await count('[role="radio"]')) === 3, { what: 'the language choices' })
  await js('[...document.querySelectorAll("[role=radio]")].find((o) => o.textContent.includes("ខ្មែរ")).click()')
  await session.waitFor(async () => (await js('return document.querySelector("[data-testid=settings-view] h1")?.textContent.trim()')) !== 'Settings', { what: 'the Khmer title' })
  const sidebar = await js('return document.querySelector("[data-testid=sidebar-column]")?.innerText ?? ""')
  assert.match(sidebar, /[\u1780-\u17ff]/, 'the account tab beside it speaks Khmer too')
  assert.match(await textOf('[data-testid="settings-translation-language"]'), /ខ្មែរ/)
  mkdirSync(artifacts, { recursive: true })
  await pause(600)
  writeFileSync(resolve(artifacts, 'settings-dark-km.png'), await session.screenshot())

  const home = program.home
  await program.stop()
  program = await startProgram({ home })
  session = program.session
  await session.waitFor(async () => (await js('return document.documentElement.dataset.theme')) === 'dark', { what: 'dark after the restart', timeout: 30_000 })
  await openAccount()
  await session.waitFor(async () => /[\u1780-\u17ff]/.test((await textOf('[data-testid="account-view"] h1')) ?? ''), { what: 'Khmer after the restart', timeout: 20_000 })

  // Back to English light for the rest, through the screen again.
  await openAccount()
  await pressId('account-settings')
  await shown('settings-view')
  await press('[data-testid="settings-theme"] [data-value="light"]')
  await pressId('settings-app-language')
  await session.waitFor(async () => (await count('[role="radio"]')) === 3, { what: 'the language choices' })
  await js('[...document.querySelectorAll("[role=radio]")].find((o) => o.textContent.includes("English")).click()')
  await session.waitFor(async () => (await textOf('[data-testid="settings-view"] h1')) === 'Settings', { what: 'English again' })
  await pause(600)
  writeFileSync(resolve(artifacts, 'settings-light-en.png'), await session.screenshot())
})

test('the storage panel lists what the cache holds, and "clear" empties the cache on disk', async () => {
  // Opening the design channel caches its pictures.
  await press('[data-testid="rail-item"][data-path="/home"]')
  await session.waitFor(async () => (await count('[data-testid="channel-row"]')) >= 5, { what: 'the channel rows', timeout: 20_000 })
  await js('[...document.querySelectorAll("[data-testid=channel-row]")].find((r) => r.textContent.includes("design")).click()')
  const cacheDir = join(program.home.env.XDG_DATA_HOME, appId, 'halvoren', 'downloads')
  const files = () => (existsSync(cacheDir) ? readdirSync(cacheDir).filter((n) => !n.startsWith('.')) : [])
  await session.waitFor(async () => files().length > 0, { what: 'a cached file on disk', timeout: 30_000 })

  await openAccount()
  await pressId('account-settings')
  await shown('storage-settings')
  await session.waitFor(async () => !/^0 files/.test((await textOf('[data-testid="storage-count"]')) ?? ''), { what: 'the cached files counted', timeout: 20_000 })
  assert.match(await textOf('[data-testid="storage-count"]'), /^\d+ files on this device$/)
  assert.equal(await count('[data-testid="storage-cap-choices"] [aria-pressed="true"][data-value="500"]'), 1)
  await press('[data-testid="storage-cap-choices"] [data-value="250"]')
  await session.waitFor(async () => (await textOf('[data-testid="storage-cap"]')) === 'of 250.0 MB', { what: 'the lower cap' })
  await js('const panel = document.querySelector("[data-testid=storage-settings]"); const scroller = panel.closest(".overflow-y-auto"); scroller.scrollTop = panel.offsetTop - 120')
  await pause(400)
  mkdirSync(artifacts, { recursive: true })
  writeFileSync(resolve(artifacts, 'storage-light-en.png'), await session.screenshot())

  await pressId('storage-clear')
  await confirmDialog()
  await session.waitFor(async () => (await textOf('[data-testid="storage-count"]')) === '0 files on this device', { what: 'an empty cache', timeout: 20_000 })
  await session.waitFor(async () => files().length === 0, { what: 'no file left on disk', timeout: 20_000 })
})

test('lowering the cap below a cache of 300 MB shrinks it on disk, oldest first; the screen scrolls inside its pane', async () => {
  const MIB = 1024 * 1024
  const cacheDir = join(program.home.env.XDG_DATA_HOME, appId, 'halvoren', 'downloads')
  const onDisk = () => readdirSync(cacheDir).filter((n) => n.startsWith('bench-')).sort()
  await openAccount()
  await pressId('account-settings')
  await shown('storage-settings')
  // The settings screen holds more than the window: it scrolls inside its pane instead of growing.
  const pane = await js(`const s = document.querySelector('[data-testid="settings-view"] .pull-scroller')
    return { visible: s.clientHeight, total: s.scrollHeight, window: innerHeight }`)
  assert.ok(pane.visible <= pane.window && pane.total > pane.visible, `the settings scroll inside the window: ${JSON.stringify(pane)}`)
  await press('[data-testid="storage-cap-choices"] [data-value="1024"]')
  await session.waitFor(async () => (await textOf('[data-testid="storage-cap"]')) === 'of 1024.0 MB', { what: 'the 1 GB cap' })

  // Six files of 50 MB in the cache, the oldest first: sparse on disk, so the test costs no space.
  mkdirSync(cacheDir, { recursive: true })
  for (let i = 0; i < 6; i++) execFileSync('truncate', ['-s', String(50 * MIB), join(cacheDir, `bench-${i}.bin`)])
  await session.waitFor(() => js('return typeof window.halvorenTestTransfers === "object"'), { what: 'the transfer hooks' })
  const seeded = await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestTransfers.seedIndex(6, arguments[0]).then(() => done(true), (e) => done(String(e)))', 50 * MIB)
  assert.equal(seeded, true)
  // Read again as after a restart.
  await js('location.reload()')
  await shown('storage-settings')
  await session.waitFor(async () => (await textOf('[data-testid="storage-used"]')) === '300.0 MB', { what: '300 MB in the cache', timeout: 20_000 })
  assert.equal(onDisk().length, 6)
  mkdirSync(artifacts, { recursive: true })
  await js('const panel = document.querySelector("[data-testid=storage-settings]"); panel.closest(".overflow-y-auto").scrollTop = panel.offsetTop - 120')

  await press('[data-testid="storage-cap-choices"] [data-value="250"]')
  await session.waitFor(async () => (await textOf('[data-testid="storage-cap"]')) === 'of 250.0 MB', { what: 'the lower cap' })
  await session.waitFor(async () => parseFloat((await textOf('[data-testid="storage-used"]')) ?? '') <= 250, { what: 'the cache within the cap', timeout: 20_000 })
  const left = onDisk()
  assert.ok(left.length >= 1 && left.length <= 5, `files left: ${left}`)
  // The least recently used went first: what is left is the newest.
  assert.deepEqual(left, Array.from({ length: 6 }, (_, i) => `bench-${i}.bin`).slice(6 - left.length))
  assert.equal(await textOf('[data-testid="storage-used"]'), `${(left.length * 50).toFixed(1)} MB`)
  writeFileSync(resolve(artifacts, 'storage-shrunk-light-en.png'), await session.screenshot())
})

test('members: the owner adds a member, then changes a role after being asked, and the member hears of it at once', async () => {
  const bopha = await signInMember(service, BOPHA)
  const socket = await openTeamSocket(service, bopha.token, team)
  await openAccount()
  await pressId('account-members')
  await shown('members-view')
  await session.waitFor(async () => (await count('[data-member]')) >= 6, { what: 'the roster', timeout: 20_000 })
  await shots('members', 'members-view')

  await pressId('members-add')
  await shown('add-member-sheet')
  await typeInto('[data-testid="add-member-nickname"]', 'Chenda')
  await typeInto('[data-testid="add-member-phone"] input', '12000099')
  await pressId('add-member-submit')
  await shown('totp-qr-modal')
  assert.match(await textOf('[data-testid="totp-url"]'), /^otpauth:\/\/totp\//)
  await session.waitFor(async () => (await count('[data-testid="totp-qr-image"]')) === 1, { what: 'the QR image' })
  writeFileSync(resolve(artifacts, 'members-new-qr-light-en.png'), await session.screenshot())
  await pressId('totp-done')
  const roster = (await serviceRequest(me.token, 'GET', `/teams/${team}/members`)).body.members
  assert.ok(roster.some((m) => m.display_name === 'Chenda'), 'the new member is on the team')

  const target = roster.find((m) => m.display_name === 'Bopha')
  await press(`[data-member="${target.id}"]`)
  await shown('member-details-view')
  await shots('member-details', 'member-details-view')
  await press('[data-testid="member-role"] [data-value="admin"]')
  await session.waitFor(() => socket.frames.some((f) => f.type === 'member_update' && f.payload?.user_id === target.id && f.payload?.role === 'admin'), { what: 'the role change reaching Bopha' })
  await press('[data-testid="member-role"] [data-value="member"]')
  assert.match(await textOf('[role="alertdialog"]'), /Remove admin access\?/)
  await confirmDialog()
  await session.waitFor(() => socket.frames.some((f) => f.type === 'member_update' && f.payload?.role === 'member'), { what: 'the demotion reaching Bopha' })

  // Resetting the authenticator asks before anything changes.
  await pressId('member-reset-totp')
  assert.match(await textOf('[role="alertdialog"]'), /Reset 2FA\?/)
  await press('[role="alertdialog"] button:first-of-type')
  assert.equal((await serviceRequest(bopha.token, 'GET', '/sessions')).status, 200, 'cancelling changed nothing')
  socket.close()
})

test('devices: signing another session out ends that client at once', async () => {
  const other = await signInMember(service, '+85512000001')
  const socket = await openTeamSocket(service, other.token, team)
  await openAccount()
  await pressId('account-devices')
  await shown('devices-view')
  await session.waitFor(async () => (await count('[data-testid="device-other"]')) >= 1, { what: 'the other session', timeout: 20_000 })
  await shots('devices', 'devices-view')
  await pressId('devices-sign-out-others')
  await confirmDialog()
  await session.waitFor(async () => (await count('[data-testid="devices-none"]')) === 1, { what: 'no other devices' })
  const answer = await serviceRequest(other.token, 'GET', '/teams')
  assert.equal(answer.status, 401, 'the other client is signed out at once')
  assert.equal((await serviceRequest(me.token, 'GET', '/teams')).status, 200, 'this one stays signed in')
  socket.close()
})

// The photo picker makes its own hidden file input and clicks it. The desktop's chooser is left
// shut: the input is marked instead, and WebDriver hands it a file from disk as a person would.
async function chooseFile(path) {
  await js(`if (!window.e2eChooserHeld) {
    window.e2eChooserHeld = true
    const click = HTMLInputElement.prototype.click
    HTMLInputElement.prototype.click = function () {
      if (this.type !== 'file') return click.call(this)
      this.dataset.e2eChooser = 'open'
    }
  }`)
  await pressId('account-avatar')
  await press('[data-action="choose"]')
  await session.waitFor(async () => (await count('input[data-e2e-chooser="open"]')) === 1, { what: 'the picker\'s file input' })
  await session.sendKeys(await session.find('input[data-e2e-chooser="open"]'), path)
}

test('the user changes their name and photo on the account tab, and another member sees both at once', async () => {
  const fixtures = mkdtempSync(join(tmpdir(), 'halvoren-photo-'))
  // Bopha's own window, on her chats list, where their conversation shows the user's name and photo;
  // her socket and roster are read with the session it signed in.
  const second = await startSecondClient()
  let socket
  try {
    const theirs = second.session
    const theirText = (css) => theirs.execute('return document.querySelector(arguments[0])?.textContent.replace(/\\s+/g, " ").trim() ?? null', css)
    await takeCodeStep(BOPHA)
    const bopha = await signIn(theirs, service, BOPHA_SIGN_IN)
    socket = await openTeamSocket(service, bopha.token, team)
    const dm = (await serviceRequest(bopha.token, 'POST', `/teams/${team}/dms`, { user_id: me.user.id })).body.channel
    const dmRow = `[data-testid="dm-row"][data-channel-id="${dm.id}"]`
    await theirs.execute('location.assign("/dm")')
    await theirs.waitFor(async () => (await theirText(`${dmRow} [data-testid="dm-row-name"]`)) === 'Sokha', { what: 'the conversation with Sokha in Bopha\'s window', timeout: 30_000 })
    const theirPicture = () => theirs.execute('const i = document.querySelector(arguments[0]); return i && i.complete && i.naturalWidth > 0 ? i.currentSrc : null', `${dmRow} [data-testid="avatar"] img`)
    const pictureBefore = await theirPicture()

    const photo = join(fixtures, 'portrait.png')
    execFileSync('gst-launch-1.0', ['-q', 'videotestsrc', 'num-buffers=1', 'pattern=smpte', '!', 'video/x-raw,width=900,height=600', '!', 'videoconvert', '!', 'pngenc', '!', 'filesink', `location=${photo}`])
    const notes = join(fixtures, 'notes.txt')
    writeFileSync(notes, 'meeting notes\n'.repeat(50))
    const seenByBopha = async () => (await serviceRequest(bopha.token, 'GET', `/teams/${team}/members`)).body.members.find((m) => m.id === me.user.id)
    // The photo's address without its signature, which changes with every answer.
    const photoOf = (row) => row.avatar_url?.split('?')[0] ?? null
    const photoBefore = photoOf(await seenByBopha())

    await openAccount()
    await pressId('account-edit-nickname')
    await shown('nickname-dialog')
    await typeInto('[data-testid="nickname-input"]', 'Sokha Chan')
    await confirmDialog()
    await session.waitFor(async () => (await textOf('[data-testid="account-nickname"]')) === 'Sokha Chan', { what: 'the new name on the account tab' })
    await session.waitFor(() => socket.frames.some((f) => f.type === 'member_update' && f.payload?.user_id === me.user.id && f.payload?.display_name === 'Sokha Chan'), { what: 'the new name reaching Bopha' })
    assert.equal((await seenByBopha()).display_name, 'Sokha Chan', 'the roster Bopha reads has the new name')
    await theirs.waitFor(async () => (await theirText(`${dmRow} [data-testid="dm-row-name"]`)) === 'Sokha Chan', { what: 'the new name in Bopha\'s window' })

    // A file that is not a picture is refused with words, and nothing is sent.
    await chooseFile(notes)
    await session.waitFor(async () => (await textOf('[data-testid="snackbar"]')) === 'That file is not an image. Please choose a photo.', { what: 'the refusal' })
    assert.equal(await count('[data-testid="profile-photo-view"]'), 0, 'no crop screen for a text file')
    assert.equal(photoOf(await seenByBopha()), photoBefore, 'the photo is unchanged')
    assert.ok(!socket.frames.some((f) => f.payload?.action === 'avatar_changed'), 'no photo change was announced')

    await chooseFile(photo)
    await shown('profile-photo-view')
    await session.waitFor(async () => (await js('const i = document.querySelector("[data-testid=photo-crop-frame] img"); return !!i && i.complete && i.naturalWidth > 0')), { what: 'the picture in the crop frame' })
    await pressId('photo-save')
    await shown('account-view')
    const changed = await session.waitFor(() => socket.frames.find((f) => f.type === 'member_update' && f.payload?.user_id === me.user.id && f.payload?.action === 'avatar_changed'), { what: 'the new photo reaching Bopha', timeout: 30_000 })
    assert.equal(changed.payload.display_name, 'Sokha Chan', 'the photo frame carries the new name')
    const row = await seenByBopha()
    assert.equal(row.display_name, 'Sokha Chan')
    assert.ok(row.avatar_url && photoOf(row) !== photoBefore, 'Bopha reads the new photo\'s address')
    const bytes = Buffer.from(await (await fetch(new URL(row.avatar_url, service.url))).arrayBuffer())
    const info = jpegInfo(bytes)
    assert.equal(info.width, info.height, 'the stored photo is the square crop')
    const pictureAfter = await theirs.waitFor(async () => {
      const src = await theirPicture()
      return src && src !== pictureBefore ? src : null
    }, { what: 'the new photo in Bopha\'s window', timeout: 30_000 })
    assert.ok(pictureAfter, 'Bopha\'s window draws a photo')
    assert.equal(await theirText(`${dmRow} [data-testid="dm-row-name"]`), 'Sokha Chan', 'the name stays with the new photo')
    mkdirSync(artifacts, { recursive: true })
    writeFileSync(resolve(artifacts, 'account-changed-seen-by-member-light-en.png'), await theirs.screenshot())
    await session.waitFor(async () => (await js('const i = document.querySelector("[data-testid=account-avatar] img"); return !!i && i.complete && i.naturalWidth > 0')), { what: 'the new photo on the account tab', timeout: 20_000 })
    await shots('account-changed', 'account-view')
    await session.waitFor(async () => (await textOf('[data-testid="account-nickname"]')) === 'Sokha Chan', { what: 'the new name after a reload' })
  } finally {
    socket?.close()
    await second.stop()
    rmSync(fixtures, { recursive: true, force: true })
  }
})

test('the account tab in both looks', async () => {
  await openAccount()
  await shots('account', 'account-view')
})
