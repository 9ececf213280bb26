// Uploads and the file cache in the real window against the local chat service: images prepared
// from real files, a large resumable upload cut off and resumed, downloads kept across a restart and
// shown through the local-file scheme, eviction under a small cap, bad downloads, and saving a file
// through the save dialog.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, mkdtempSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { fileURLToPath } from 'node:url'
import { freshHome, startProgram, appId } from '../lib/program.mjs'
import { cacheCall, cacheHooksReady } from '../lib/cacheHooks.mjs'
import { startService, serviceRequest, serviceUrl } from '../lib/chatService.mjs'
import { x, waitUntil } from '../lib/desktop.mjs'
import { makeImageFixtures } from '../lib/imageFixtures.mjs'

const run = promisify(execFile)
const PHONE = '+85512000001'
const keys = fileURLToPath(new URL('../lib/x11keys.py', import.meta.url))

let service
let token
let team
let userId
const fixtures = mkdtempSync(join(tmpdir(), 'halvoren-transfer-fixtures-'))

async function signIn() {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone: PHONE })
  const verified = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(PHONE) })
  assert.equal(verified.status, 200, JSON.stringify(verified.body))
  const teams = await serviceRequest(verified.body.token, 'GET', '/teams')
  return { token: verified.body.token, userId: start.body.user_id, team: teams.body[0]?.id ?? teams.body.teams[0].id }
}

async function uploadFixture(path, name, type) {
  const form = new FormData()
  form.append('file', new Blob([readFileSync(path)], { type }), name)
  form.append('mime_type', type)
  const answer = await fetch(`${serviceUrl()}/teams/${team}/upload/file`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form })
  assert.equal(answer.status, 200)
  return (await answer.json()).url
}

/** The next requests of a storage path fail as given (the service runs with STORAGE_FAULTS=1). */
async function failOnCue(path, faults) {
  assert.equal((await serviceRequest(null, 'POST', '/test/storage-faults', { path, faults })).status, 204)
}

async function transfer(session, method, ...args) {
  const answer = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [method, args] = arguments
     window.halvorenTestTransfers[method](...args).then((value) => done({ value: value ?? null }), (e) => done({ error: String(e) }))`,
    method,
    args,
  )
  if (answer?.error !== undefined) throw new Error(`${method}: ${answer.error}`)
  return answer.value
}

async function withProgram(home, fn) {
  const p = await startProgram({ home })
  try {
    // Large transfers on a loaded machine outlast WebDriver's default script time.
    await p.session.setTimeouts({ script: 280000 })
    await cacheHooksReady(p.session)
    await p.session.waitFor(() => p.session.execute('return typeof window.halvorenTestTransfers === "object"'), { what: 'the transfer hooks' })
    assert.equal((await cacheCall(p.session, 'open', userId, team)).enabled, true)
    await transfer(p.session, 'useToken', token)
    return await fn(p.session)
  } finally {
    await p.stop()
  }
}

const generatedByte = (i) => (i * 31 + (i >>> 11)) & 0xff
const cacheDir = (home) => join(home.env.XDG_DATA_HOME, appId, 'halvoren/downloads')

before(async () => {
  service = await startService({ STORAGE_FAULTS: '1', MAX_UPLOAD_BYTES: String(300 * 1024 * 1024) })
  ;({ token, team, userId } = await signIn())
  await makeImageFixtures(fixtures)
})

after(async () => {
  await service?.stop()
  rmSync(fixtures, { recursive: true, force: true })
})

test('images are prepared from real files: transparency stays light, animation is never redrawn, a large photo shrinks', async () => {
  const png = await uploadFixture(join(fixtures, 'transparent.png'), 'transparent.png', 'image/png')
  const gif = await uploadFixture(join(fixtures, 'animated.gif'), 'animated.gif', 'image/gif')
  const jpg = await uploadFixture(join(fixtures, 'large.jpg'), 'large.jpg', 'image/jpeg')
  await withProgram(freshHome(), async (s) => {
    const transparent = await transfer(s, 'prepareImage', png, 'image/png', true)
    assert.ok(transparent.original > 300 * 1024, `the PNG fixture is ${transparent.original} bytes`)
    assert.deepEqual([transparent.blob.type, transparent.blob.width, transparent.blob.height], ['image/jpeg', 1280, 960])
    assert.ok(transparent.blob.size < transparent.original)
    for (const image of [transparent.blob, transparent.thumbnail]) {
      assert.ok(image.corner.slice(0, 3).every((c) => c > 240), `the transparent corner is white, not ${image.corner}`)
    }
    assert.deepEqual([transparent.thumbnail.width, transparent.thumbnail.height], [480, 360])

    const animated = await transfer(s, 'prepareImage', gif, 'image/gif', true)
    assert.ok(animated.original > 300 * 1024, `the GIF fixture is ${animated.original} bytes`)
    assert.deepEqual(animated.blob, { type: 'image/gif', size: animated.original, width: 0, height: 0, corner: [] })
    assert.equal(animated.thumbnail, null)

    const photo = await transfer(s, 'prepareImage', jpg, 'image/jpeg', true)
    assert.deepEqual([photo.blob.type, photo.blob.width, photo.blob.height], ['image/jpeg', 1280, 960])
    assert.ok(photo.blob.size < photo.original)
    assert.deepEqual([photo.thumbnail.width, photo.thumbnail.height], [480, 360])
  })
})

test('a 50 MB resumable upload cut mid-way resumes from the parts the service holds', async () => {
  await withProgram(freshHome(), async (s) => {
    const result = await transfer(s, 'resumableUpload', team, 50, 50)
    assert.equal(result.cut, 'Upload cancelled')
    // 5 MiB parts: 10 in all; the cut left some stored and some to send.
    assert.ok(result.heldAtCut >= 1 && result.heldAtCut < 10, `${result.heldAtCut} parts held at the cut`)
    // A part already on the wire at the cut may still land, so the resume sends at most the rest.
    assert.ok(result.resumedParts <= 10 - result.heldAtCut && result.resumedParts > 0, `${result.resumedParts} parts sent on resume`)
    assert.equal(result.size, 50 * 1024 * 1024)
    const stored = new Uint8Array(await (await fetch(result.url)).arrayBuffer())
    assert.equal(stored.length, result.size)
    for (let i = 0; i < stored.length; i++) if (stored[i] !== generatedByte(i)) assert.fail(`byte ${i} differs`)
  })
})

test('downloads are kept across a restart, shown through the local-file scheme, evicted under a small cap, and bad ones leave nothing', async () => {
  const home = freshHome()
  const png = await uploadFixture(join(fixtures, 'transparent.png'), 'shown.png', 'image/png')
  const others = await Promise.all(['b.jpg', 'c.jpg'].map((name) => uploadFixture(join(fixtures, 'large.jpg'), name, 'image/jpeg')))
  const html = await uploadFixture(join(fixtures, 'animated.gif'), 'html.gif', 'image/gif')
  const cut = await uploadFixture(join(fixtures, 'animated.gif'), 'cut.gif', 'image/gif')
  const path = (url) => new URL(url).pathname
  await failOnCue(path(html), ['html'])
  await failOnCue(path(cut), ['truncate', 'truncate', 'truncate'])
  try {
    await withProgram(home, async (s) => {
      const shown = await transfer(s, 'download', png, 'shown.png', 'image/png')
      assert.ok(shown.localSrc.startsWith('asset://localhost/'), shown.localSrc)
      assert.equal(shown.size, readFileSync(join(fixtures, 'transparent.png')).length)
      // A hostile name: only its extension is used, and only when it is a plain one.
      assert.ok(await transfer(s, 'download', others[0], '../../../../escape\u0000.jpg/..', 'image/jpeg'))
      assert.ok(await transfer(s, 'download', others[1], 'c.jpg', 'image/jpeg'))
      assert.equal(await transfer(s, 'download', html, 'html.gif', 'image/gif'), null, 'an HTML page is not a GIF')
      assert.equal(await transfer(s, 'download', cut, 'cut.gif', 'image/gif'), null, 'a cut body is not kept')
      assert.equal(await transfer(s, 'download', 'https://elsewhere.invalid/x.png', 'x.png', 'image/png'), null)
      assert.equal(await transfer(s, 'download', 'file:///etc/passwd', 'passwd', 'text/plain'), null)
    })
    assert.equal(readdirSync(cacheDir(home)).length, 3, 'three files, nothing of the failed ones')
    assert.ok(!existsSync(join(home.home, 'escape.jpg')))

    await withProgram(home, async (s) => {
      await transfer(s, 'ageAll', 3600_000)
      const image = await transfer(s, 'showCached', png)
      assert.deepEqual([image.width, image.height], [1600, 1200])
      const listed = await transfer(s, 'listCached')
      assert.equal(listed.length, 3)
      const kept = listed.find((r) => r.url === png.split('?')[0])
      // The cap fits the shown file alone; it was used a moment ago, so it stays.
      const left = await transfer(s, 'evictTo', kept.size + 10)
      assert.deepEqual(left, { files: 1, usage: kept.size })
    })
    assert.equal(readdirSync(cacheDir(home)).length, 1)
  } finally {
    home.remove()
  }
})

test('save to device writes the file where the save dialog puts it', async () => {
  const home = freshHome()
  const downloads = join(home.home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  const url = await uploadFixture(join(fixtures, 'large.jpg'), 'photo.jpg', 'image/jpeg')
  try {
    await withProgram(home, async (s) => {
      await s.execute(
        `window.__saved = null
         window.halvorenTestTransfers.save(arguments[0], 'holiday/photo:1.jpg', 'image/jpeg').then((r) => (window.__saved = r), (e) => (window.__saved = { error: String(e) }))`,
        url,
      )
      const dialog = await waitUntil(async () => Number(await x('find', 'Save to Downloads')), 'the save dialog', 30000)
      await run('/usr/bin/python3', [keys, 'press', String(dialog), 'Return'])
      const saved = await s.waitFor(() => s.execute('return window.__saved'), { what: 'the save to finish', timeout: 30000 })
      assert.deepEqual(saved, { status: 'saved', location: 'photo_1.jpg' })
    })
    assert.deepEqual(readFileSync(join(downloads, 'photo_1.jpg')), readFileSync(join(fixtures, 'large.jpg')))
  } finally {
    home.remove()
  }
})
