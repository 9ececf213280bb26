// Pictures and voice notes in a thread, in the real window against the local chat service, with a
// private sound server whose microphone plays a tone: the workshop album at the root opens in the
// viewer; a picture chosen in the thread's composer goes through the attachment sheet and a held
// voice note is recorded, and both reach the other member as replies in that thread; leaving the
// thread while recording throws the recording away.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { freshHome, startProgram } from '../lib/program.mjs'
import { heldPress } from '../lib/webdriver.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { x, waitUntil } from '../lib/desktop.mjs'
import { RECORD_CONSOLE, signIn } from '../lib/signInScreen.mjs'
import { startSoundServer } from '../lib/soundServer.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'thread-media')
const DARA = '+85512000002'
const keys = fileURLToPath(new URL('../lib/x11keys.py', import.meta.url))
const pause = (ms) => new Promise((r) => setTimeout(r, ms))

// A real PNG made in the page (or a small archive), handed to the composer's file chooser as a
// person's pick would be.
const CHOOSE_FILE = `
  window.e2eChoose = async (name, w, h, hue) => {
    const input = document.querySelector('[data-testid="thread-view"] [data-testid="attach-input"]')
    const transfer = new DataTransfer()
    if (!name.endsWith('.png')) {
      transfer.items.add(new File([new Uint8Array(4096).fill(7)], name, { type: 'application/zip' }))
      input.files = transfer.files
      input.dispatchEvent(new Event('change', { bubbles: true }))
      return
    }
    const canvas = document.createElement('canvas')
    canvas.width = w
    canvas.height = h
    const g = canvas.getContext('2d')
    const grad = g.createLinearGradient(0, 0, w, h)
    grad.addColorStop(0, 'hsl(' + hue + ', 70%, 55%)')
    grad.addColorStop(1, 'hsl(' + (hue + 60) + ', 70%, 35%)')
    g.fillStyle = grad
    g.fillRect(0, 0, w, h)
    const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'))
    transfer.items.add(new File([blob], name, { type: 'image/png' }))
    input.files = transfer.files
    input.dispatchEvent(new Event('change', { bubbles: true }))
  }
`


test('in a thread: the root album opens in the viewer, a picture and a voice note go out as replies, leaving cancels a recording', async () => {
  const service = await startService()
  const sound = await startSoundServer()
  const home = freshHome()
  const downloads = join(home.home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  let program
  let dara
  try {
    program = await startProgram({ home, env: sound.env })
    const { session } = program
    const js = (script, ...args) => session.execute(script, ...args)
    const waitAsync = (script, ...args) => session.executeAsync(`const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(() => done(true), (e) => done(String(e)))`, ...args)
    const { token, user } = await signIn(session, service)
    const team = (await serviceRequest(token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
    const design = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'design').id
    const album = (await serviceRequest(token, 'GET', `/teams/${team}/channels/${design}/messages?limit=20`)).body.messages.find((m) => m.content.startsWith('Photos from the onboarding workshop'))
    assert.ok(album?.attachments?.length >= 2, 'the seeded workshop album')
    dara = await openTeamSocket(service, (await signInMember(service, DARA)).token, team)
    const replyAtDara = (what, match) =>
      session
        .waitFor(() => dara.frames.find((f) => f.type === 'new_message' && f.payload.sender_id === user.id && f.payload.thread_root_id === album.id && match(f.payload))?.payload, { what, timeout: 30_000 })
        .catch(async (error) => {
          throw new Error(`${error.message}\npage: ${(await js('return window.__consoleLines.join("\\n")')).slice(-3000)}`)
        })
    mkdirSync(ARTIFACTS, { recursive: true })
    const shoot = async (name) => {
      for (const theme of ['light', 'dark']) {
        await js('document.documentElement.setAttribute("data-theme", arguments[0]); document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
        await pause(500)
        writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
      }
      await js('document.documentElement.setAttribute("data-theme", "light"); document.documentElement.classList.remove("dark")')
    }

    await session.waitFor(() => js('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
    await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, design)
    await js(RECORD_CONSOLE)
    await js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chat/thread/${album.id}?channel=${design}`)
    await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-root-card"]\')?.dataset.messageId === arguments[0]', album.id), { what: 'the thread of the album', timeout: 20_000 })

    // The root's picture opens the viewer over the whole album.
    await session.click(await session.find('[data-testid="thread-root-file"]'))
    const viewer = () => js(`const img = [...document.querySelectorAll('[data-testid="media-image"]')][0]
      return { counter: document.querySelector('[data-testid="media-counter"]')?.textContent.trim() ?? null, painted: !!img && img.complete && img.naturalWidth > 0 }`)
    const opened = await session.waitFor(async () => {
      const state = await viewer()
      return state.painted ? state : null
    }, { what: 'the first album picture painted in the viewer', timeout: 20_000 })
    assert.equal(opened.counter, `1 / ${album.attachments.length}`)
    await session.click(await session.find('[data-testid="media-next"]'))
    await session.waitFor(async () => (await viewer()).counter === `2 / ${album.attachments.length}`, { what: 'the next picture' })
    await shoot('viewer')
    await session.click(await session.find('[data-testid="media-close"]'))
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="media-viewer"]\')'), { what: 'the viewer closed' })

    // A picture chosen in the thread's composer: the sheet, then a reply in the thread.
    await js(CHOOSE_FILE)
    assert.equal(await waitAsync('await window.e2eChoose("whiteboard.png", 900, 600, 200)'), true)
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="attachment-sheet"]\')'), { what: 'the attachment sheet' })
    await session.waitFor(() => js('const img = document.querySelector(\'[data-testid="attachment-preview-image"]\'); return img?.complete && img.naturalWidth === 900'), { what: 'the preview' })
    await session.sendKeys(await session.find('[data-testid="caption-field"]'), 'Cleaned up the whiteboard')
    await shoot('sheet')
    await session.click(await session.find('[data-testid="attachment-send"]'))
    const picture = await replyAtDara('the picture as a thread reply', (m) => m.content === 'Cleaned up the whiteboard')
    assert.ok(picture.file_url || picture.attachments?.length, 'it carries the picture')
    await session.waitFor(() => js('return !!document.querySelector(`[data-testid="thread-view"] [data-message-id="${arguments[0]}"]`)', picture.id), { what: 'the picture among the replies' })
    // The reply's picture opens the viewer too, at the end of the thread's pictures.
    const total = album.attachments.length + 1
    await session.waitFor(() => js('return !!document.querySelector(`[data-testid="thread-view"] [data-message-id="${arguments[0]}"] [data-testid="message-image"] img`)?.complete', picture.id), { what: 'the reply’s picture drawn' })
    await session.click(await session.find(`[data-testid="thread-view"] [data-message-id="${picture.id}"] [data-testid="message-image"]`))
    await session.waitFor(async () => (await viewer()).counter === `${total} / ${total}`, { what: 'the viewer at the reply’s picture' })
    await session.click(await session.find('[data-testid="media-close"]'))
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="media-viewer"]\')'), { what: 'the viewer closed again' })
    const thread = (await serviceRequest(token, 'GET', `/teams/${team}/channels/${design}/messages/${album.id}/thread`)).body
    assert.ok(thread.replies.some((m) => m.id === picture.id), 'the service holds it among the thread’s replies')

    // A held voice note from the thread's record button.
    const button = await session.waitFor(
      () => js(`const el = document.querySelector('[data-testid="thread-view"] [data-testid="voice-record-button"]'); if (!el) return null
        const r = el.getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`),
      { what: 'the thread’s record button' },
    )
    // Locking first wakes the microphone's capture, whose first second may come late; cancelled, nothing goes.
    await session.actions(heldPress(button.x, button.y, 400, [[0, -30], [0, -75]]))
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="voice-send"]\')'), { what: 'the locked recording' })
    await session.click(await session.find('[data-testid="voice-cancel"]'))
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="voice-overlay"]\')'), { what: 'the overlay gone' })
    await session.actions(heldPress(button.x, button.y, 2200))
    const note = await replyAtDara('the voice note as a thread reply', (m) => !!m.voice_url)
    assert.equal(note.voice_duration, 2)
    await session.waitFor(() => js('return !!document.querySelector(`[data-testid="thread-view"] [data-message-id="${arguments[0]}"] [data-testid="voice-player"]`)', note.id), { what: 'the note with its player among the replies' })
    await session.waitFor(() => js('return document.querySelector(\'[data-testid="thread-reply-count"]\')?.textContent.includes("2")'), { what: 'two replies counted' })
    await shoot('thread')

    // An archive cannot be previewed: its card saves it, and the toast says where it went.
    assert.equal(await waitAsync('await window.e2eChoose("handout.zip")'), true)
    await session.waitFor(() => js('return document.querySelector(\'[data-testid="attachment-preview-file"]\')?.textContent.includes("handout.zip")'), { what: 'the archive in the sheet' })
    await session.click(await session.find('[data-testid="attachment-send"]'))
    const archive = await replyAtDara('the archive as a thread reply', (m) => m.file_name === 'handout.zip')
    const card = `[data-testid="thread-view"] [data-message-id="${archive.id}"] [data-testid="message-file"]`
    await session.waitFor(() => js('return !!document.querySelector(arguments[0])', card), { what: 'the archive among the replies' })
    await session.click(await session.find(card))
    const dialog = await waitUntil(async () => Number(await x('find', 'Save to Downloads')), 'the save dialog', 30_000)
    await promisify(execFile)('/usr/bin/python3', [keys, 'press', String(dialog), 'Return'])
    await waitUntil(() => existsSync(join(downloads, 'handout.zip')) && readFileSync(join(downloads, 'handout.zip')).length === 4096, 'the saved archive', 30_000)
    const toast = await session.waitFor(() => js('return document.querySelector(\'[data-testid="snackbar"]\')?.textContent.trim() || null'), { what: 'the save toast' })
    assert.match(toast, /^Saved to .*handout\.zip/)
    await shoot('saved')

    // Recording, then back to the channel: the recording is dropped, nothing reaches Dara.
    const sent = dara.frames.filter((f) => f.type === 'new_message').length
    await session.actions(heldPress(button.x, button.y, 400, [[0, -30], [0, -75]]))
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="voice-send"]\')'), { what: 'a locked recording again' })
    await session.click(await session.find('[data-testid="thread-view"] button[aria-label="Back"]'))
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="thread-view"]\') && !!document.querySelector(\'[data-testid="chat-view"]\')'), { what: 'back in the channel' })
    await pause(1500)
    assert.equal(await js('return !!document.querySelector(\'[data-testid="voice-overlay"]\')'), false, 'no recording left running')
    assert.equal(dara.frames.filter((f) => f.type === 'new_message').length, sent, 'the dropped recording is not sent')
  } finally {
    dara?.close()
    await program?.stop?.()
    home.remove()
    await sound.stop()
    await service.stop()
  }
})
