// The composer's attachments in the real window against the local chat service, as a person would
// use them: choose an image and send it with a caption, an album, a file, a video; drop a file on the chat;
// paste a megabyte of text, which the service refuses while the socket and the composer carry on.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { promisify } from 'node:util'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'composer-attachments')
const DARA = '+85512000002'
const ENTER = '\uE007'

/** A three-second test-pattern video, made the way a camera app would hand one over. */
async function clipBase64() {
  const dir = mkdtempSync(join(tmpdir(), 'halvoren-clip-'))
  try {
    const out = join(dir, 'clip.webm')
    const pipeline = `videotestsrc num-buffers=90 ! video/x-raw,width=320,height=240,framerate=30/1 ! vp8enc ! webmmux ! filesink location=${out}`
    await promisify(execFile)('gst-launch-1.0', ['-q', ...pipeline.split(' ')])
    return readFileSync(out).toString('base64')
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}

async function tokenOf(service, phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verify.status, 200, JSON.stringify(verify.body))
  return verify.body
}

// Files made in the page as a person's files would be: real PNG pictures and a text document.
const MAKE_FILES = `
  window.e2eFiles = async (specs) => Promise.all(specs.map(async ([name, type, w, h, hue, grain]) => {
    if (type === 'video/webm') return new File([Uint8Array.from(atob(w), (c) => c.charCodeAt(0))], name, { type })
    if (type !== 'image/png') return new File(['meeting notes\\n'.repeat(200)], name, { type })
    const canvas = document.createElement('canvas')
    canvas.width = w
    canvas.height = h
    const g = canvas.getContext('2d')
    const grad = g.createLinearGradient(0, 0, w, h)
    grad.addColorStop(0, 'hsl(' + hue + ', 70%, 55%)')
    grad.addColorStop(1, 'hsl(' + (hue + 60) + ', 70%, 35%)')
    g.fillStyle = grad
    g.fillRect(0, 0, w, h)
    if (grain) {
      // A photo's grain: it keeps the PNG large, as a camera's picture would be.
      const pixels = g.getImageData(0, 0, w, h)
      for (let i = 0; i < pixels.data.length; i += 4) pixels.data[i] = (pixels.data[i] + Math.random() * 60) & 255
      g.putImageData(pixels, 0, 0)
    }
    const blob = await new Promise((done) => canvas.toBlob(done, 'image/png'))
    return new File([blob], name, { type })
  }))
  window.e2eChoose = async (specs) => {
    const input = document.querySelector('[data-testid="attach-input"]')
    const transfer = new DataTransfer()
    for (const file of await window.e2eFiles(specs)) transfer.items.add(file)
    input.files = transfer.files
    input.dispatchEvent(new Event('change', { bubbles: true }))
  }
  // Where the options button stands the moment the next sheet appears, before its preview has loaded.
  window.e2eWatchOptions = () => {
    window.e2eOptionsAt = null
    const observer = new MutationObserver(() => {
      const button = document.querySelector('[data-testid="attachment-options"]')
      if (!button) return
      const at = button.getBoundingClientRect()
      window.e2eOptionsAt = [at.x, at.y]
      observer.disconnect()
    })
    observer.observe(document.body, { childList: true, subtree: true })
  }
  window.e2eDrop = async (specs) => {
    const target = document.querySelector('[data-testid="chat-view"]')
    const transfer = new DataTransfer()
    for (const file of await window.e2eFiles(specs)) transfer.items.add(file)
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }))
      await new Promise((r) => setTimeout(r, 50))
    }
  }
`

test('images with a caption, an album, a file and a dropped file reach the other member; a refused megabyte comes back to the composer', async () => {
  const service = await startService()
  let program
  try {
    program = await startProgram()
    const { session } = program
    const run = (script, ...args) => session.execute(script, ...args)
    const waitAsync = (script, ...args) => session.executeAsync(`const done = arguments[arguments.length - 1]; (async () => { ${script} })().then(() => done(true), (e) => done(String(e)))`, ...args)
    const { token } = await signIn(session, service)
    const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
    const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
    const dara = await tokenOf(service, DARA)
    const atDara = async () => (await serviceRequest(dara.token, 'GET', `/teams/${team}/channels/${general}/messages?limit=10`)).body.messages
    const arrives = (what, match) => session.waitFor(async () => (await atDara()).find(match), { what, timeout: 30_000 })
    // The sheet is centred: a preview that grew once loaded would move the options button under the pointer.
    const optionsStayed = async (what) => {
      const [first, now] = await run('const at = document.querySelector(\'[data-testid="attachment-options"]\').getBoundingClientRect(); return [window.e2eOptionsAt, [at.x, at.y]]')
      assert.deepEqual(now, first, `the options button of ${what} stays where it first appeared`)
    }
    const sheetOpen = (open = true) =>
      session.waitFor(() => run('return !!document.querySelector(\'[data-testid="attachment-sheet"]\') === arguments[0]', open), { what: open ? 'the attachment sheet' : 'the sheet closed' })

    await session.waitFor(() => run('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
    await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
    await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 20_000 })
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header"]\')?.textContent.includes("general")'), { what: 'online header' })
    await session.waitFor(() => run('return document.activeElement?.dataset.testid === "composer-field"'), { what: 'the composer focused once the channel opened' })
    await run(MAKE_FILES)
    mkdirSync(ARTIFACTS, { recursive: true })
    const shoot = async (name) => {
      for (const theme of ['light', 'dark']) {
        await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
        await new Promise((r) => setTimeout(r, 500))
        writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
      }
    }

    // One image, chosen with the attach button's file chooser, sent with a caption.
    assert.equal(await waitAsync('await window.e2eChoose(arguments[0])', [['sunset.png', 'image/png', 1600, 1000, 20, true]]), true)
    await sheetOpen()
    await session.waitFor(() => run('const img = document.querySelector(\'[data-testid="attachment-preview-image"]\'); return img?.complete && img.naturalWidth === 1600'), { what: 'the preview' })
    assert.equal(await run('return document.querySelector(\'[data-testid="attachment-meta"]\').textContent'), 'sunset.png')
    assert.equal(await run('return document.activeElement?.dataset.testid'), 'caption-field')
    await session.sendKeys(await session.find('[data-testid="caption-field"]'), 'Sunset from the roof')
    await shoot('image-sheet')
    await session.click(await session.find('[data-testid="attachment-send"]'))
    await sheetOpen(false)
    const image = await arrives('the image with its caption', (m) => m.content === 'Sunset from the roof')
    assert.equal(image.file_name, 'sunset.jpg', 'a compressed picture is sent as JPEG')
    assert.ok(image.file_width > 0 && image.file_height > 0, 'its size travels with it')

    // An album of three pictures, sent at their original quality.
    await run('window.e2eWatchOptions()')
    await waitAsync('await window.e2eChoose(arguments[0])', [['a.png', 'image/png', 640, 480, 200], ['b.png', 'image/png', 480, 640, 120], ['c.png', 'image/png', 500, 500, 300]])
    await sheetOpen()
    assert.equal(await run('return document.querySelector(\'[data-testid="attachment-meta"]\').textContent'), '3 photos')
    assert.equal(await run('return document.querySelectorAll(\'[data-testid="attachment-thumb"]\').length'), 3)
    await session.waitFor(() => run('return [...document.querySelectorAll(\'[data-testid="attachment-sheet"] img\')].every((img) => img.complete && img.naturalWidth > 0)'), { what: 'the album previews' })
    await optionsStayed('the album')
    await session.click(await session.find('[data-testid="attachment-options"]'))
    await shoot('album-options')
    await session.click(await session.find('[data-option="original"]'))
    const caption = await session.find('[data-testid="caption-field"]')
    await session.sendKeys(caption, 'Team trip')
    await session.sendKeys(caption, ENTER)
    await sheetOpen(false)
    const album = await arrives('the album', (m) => m.content === 'Team trip')
    assert.deepEqual(album.attachments.map((a) => a.name), ['a.png', 'b.png', 'c.png'])

    // A document: its icon, name and size, sent without a caption.
    await waitAsync('await window.e2eChoose(arguments[0])', [['notes.txt', 'text/plain']])
    await sheetOpen()
    assert.match(await run('return document.querySelector(\'[data-testid="attachment-preview-file"]\').textContent'), /notes\.txt.*KB/)
    await shoot('file-sheet')
    await session.click(await session.find('[data-testid="attachment-send"]'))
    await sheetOpen(false)
    await arrives('the document', (m) => m.file_name === 'notes.txt')

    // A video: its own sheet with the quality choice; sent as it is, with a caption.
    await run('window.e2eWatchOptions()')
    await waitAsync('await window.e2eChoose(arguments[0])', [['clip.webm', 'video/webm', await clipBase64()]])
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="video-preview"]\')'), { what: 'the video sheet' })
    assert.match(await run('return document.querySelector(\'[data-testid="attachment-meta"]\').textContent'), /^\d+\.\d KB$/)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="video-preview"]\').readyState >= 1'), { what: 'the video metadata' })
    await optionsStayed('the video')
    await session.click(await session.find('[data-testid="attachment-options"]'))
    await session.waitFor(() => run('return document.querySelectorAll(\'[role="menuitemradio"]\').length === 3'), { what: 'the quality menu' })
    assert.deepEqual(await run('return [...document.querySelectorAll(\'[role="menuitemradio"]\')].map((b) => b.getAttribute("aria-checked"))'), ['false', 'true', 'false'])
    await shoot('video-sheet')
    await session.click(await session.find('[data-option="high"]'))
    await session.sendKeys(await session.find('[data-testid="caption-field"]'), 'Test pattern')
    await session.click(await session.find('[data-testid="attachment-send"]'))
    await sheetOpen(false)
    const clip = await arrives('the video', (m) => m.content === 'Test pattern')
    assert.match(clip.file_mime_type, /^video\//)

    // A file dropped on the chat opens the same sheet.
    await waitAsync('await window.e2eDrop(arguments[0])', [['dropped.png', 'image/png', 300, 200, 90]])
    await sheetOpen()
    await session.sendKeys(await session.find('[data-testid="caption-field"]'), 'Dropped in')
    await session.click(await session.find('[data-testid="attachment-send"]'))
    await arrives('the dropped picture', (m) => m.content === 'Dropped in')

    // The composer lets the pointer through to the list above it, but its own rows take clicks.
    const field = await session.find('[data-testid="composer-field"]')
    await session.sendKeys(field, 'thanks @da')
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="mention-suggestion"]\')'), { what: 'the suggestions' })
    await session.click(await session.find('[data-testid="mention-suggestion"]'))
    assert.equal(await run('return document.querySelector(\'[data-testid="composer-field"]\').value'), 'thanks @Dara ')
    await session.sendKeys(field, ENTER)
    await arrives('the mention picked with the pointer', (m) => m.content === 'thanks @Dara' && m.mentions.length === 1)

    // A pasted megabyte: the service refuses it as a message; the text comes back and the socket lives on.
    const big = 'lorem ipsum '.repeat(90_000)
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.focus()
      const paste = new ClipboardEvent('paste', { bubbles: true, cancelable: true, clipboardData: new DataTransfer() })
      paste.clipboardData.setData('text/plain', arguments[0])
      if (area.dispatchEvent(paste)) {
        area.setRangeText(arguments[0], area.selectionStart, area.selectionEnd, 'end')
        area.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertFromPaste' }))
      }`, big)
    await session.sendKeys(await session.find('[data-testid="composer-field"]'), ENTER)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="composer-field"]\').value.length === arguments[0]', big.trim().length), {
      what: 'the refused text back in the composer',
      timeout: 15_000,
    })
    await session.waitFor(() => run('return document.body.textContent.includes("Message not sent")'), { what: 'the notice' })
    await shoot('refused')
    await run(`const area = document.querySelector('[data-testid="composer-field"]')
      area.value = ''
      area.dispatchEvent(new InputEvent('input', { bubbles: true }))`)
    await session.sendKeys(await session.find('[data-testid="composer-field"]'), 'still connected' + ENTER)
    await arrives('a message after the refusal', (m) => m.content === 'still connected')
    assert.equal((await atDara()).some((m) => m.content.length > 8000), false)
  } finally {
    await program?.stop?.()
    await service.stop()
  }
})
