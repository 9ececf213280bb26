// The media viewer and the file preview in the real window against the local chat service, used as a
// person would: open the design channel's album, page through it, zoom, save a picture through the
// save dialog into the downloads folder, drag to close; open the twelve-page review PDF and the build
// log; then a malformed PDF, a 100 MB text file and a picture that does not decode.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { execFile } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { promisify } from 'node:util'
import { freshHome, startProgram } from '../lib/program.mjs'
import { treeMegabytes } from '../lib/processTree.mjs'
import { serviceRequest, serviceUrl, startService } from '../lib/chatService.mjs'
import { x, waitUntil } from '../lib/desktop.mjs'
import { RECORD_CONSOLE, signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'media-viewer')
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf'
const keys = fileURLToPath(new URL('../lib/x11keys.py', import.meta.url))
const run = promisify(execFile)
const pause = (ms) => new Promise((r) => setTimeout(r, ms))

test('album, zoom, save, PDF and text previews, and bad files', async () => {
  const service = await startService({ MAX_UPLOAD_BYTES: String(110 * 1024 * 1024) })
  const home = freshHome()
  const downloads = join(home.home, 'Downloads')
  mkdirSync(downloads, { recursive: true })
  mkdirSync(ARTIFACTS, { recursive: true })
  let program
  try {
    program = await startProgram({ home })
    const { session } = program
    const js = (script, ...args) => session.execute(script, ...args)
    const { token } = await signIn(session, service)
    const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
    const channels = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels
    const channelId = (name) => channels.find((c) => c.name === name).id
    await js(RECORD_CONSOLE)

    await session.waitFor(() => js('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
    // The test hooks name the active channel for the page's life (until the app root does), so
    // another channel is opened in a reloaded page.
    let opened = null
    const openChannel = async (name) => {
      if (opened) {
        await session.navigate(new URL('/', await session.url()).href)
        await session.waitFor(() => js('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks again', timeout: 20_000 })
      }
      opened = name
      await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, channelId(name))
      await js('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${channelId(name)}`)
      await session.waitFor(() => js('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === arguments[0]', name), { what: `the ${name} channel`, timeout: 20_000 })
    }
    // A click can be refused while the element is still moving into place (a busy machine): tried again.
    const press = (el, what) =>
      session.waitFor(async () => {
        // As a person would: bring the card clear of the header and composer laid over the list.
        await js('arguments[0].scrollIntoView({ block: "center" })', el)
        await session.click(el[ELEMENT])
        return true
      }, { what: `a click on ${what}` })
    const clickFirst = async (css, what) => {
      const el = await session.waitFor(() => js('return document.querySelector(arguments[0])', css), { what, timeout: 20_000 })
      await press(el, what)
    }
    const clickFile = async (name) => {
      const el = await session.waitFor(
        () => js('return [...document.querySelectorAll(\'[data-testid="message-file"]\')].find((e) => e.textContent.includes(arguments[0])) ?? null', name),
        { what: `the file ${name}`, timeout: 20_000 },
      )
      await press(el, name)
    }
    const shots = async (name) => {
      for (const theme of ['light', 'dark']) {
        await js('document.documentElement.setAttribute("data-theme", arguments[0]); document.documentElement.classList.toggle("dark", arguments[0] === "dark")', theme)
        await pause(500)
        writeFileSync(join(ARTIFACTS, `${name}-${theme}.png`), await session.screenshot())
      }
    }
    const viewerState = () => js(`const slide = document.querySelectorAll('[data-testid="media-slide"]')[Number(document.querySelector('[data-testid="media-counter"]')?.textContent.split(' / ')[0] ?? 1) - 1]
      const img = slide?.querySelector('[data-testid="media-image"]')
      return {
        counter: document.querySelector('[data-testid="media-counter"]')?.textContent.trim() ?? null,
        painted: !!img && img.complete && img.naturalWidth > 0,
        alt: img?.getAttribute('alt') ?? null,
        zoom: img?.style.transform ?? '',
        chromeHidden: document.querySelector('[data-testid="media-chrome"]')?.classList.contains('hidden') ?? null,
        labels: [...document.querySelectorAll('[data-testid="media-viewer"] button[aria-label]')].map((b) => b.getAttribute('aria-label')),
      }`)
    // Mouse steps at the middle of the window, where the current picture is.
    const mouse = async (steps) => {
      await session.cmd('POST', '/actions', {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: 'viewport', x: 600, y: 400 }, ...steps] }],
      })
      await session.cmd('DELETE', '/actions')
    }

    // The album: its first tile opens the gallery at that picture, among every picture of the channel.
    await openChannel('design')
    await clickFirst('[data-testid="message-album"] [data-testid="album-tile"]', 'the album')
    // Where the album is drawn, and whether all of it is in the window.
    const albumBox = () => js('const box = document.querySelector(\'[data-testid="message-album"]\')?.getBoundingClientRect(); return box ? { top: Math.round(box.top), inView: box.top >= 0 && box.bottom <= innerHeight } : null')
    const albumBefore = await albumBox()
    assert.ok(albumBefore?.inView, `the album is in view: ${JSON.stringify(albumBefore)}`)
    await session.waitFor(async () => (await viewerState()).painted, { what: 'the first picture painted', timeout: 20_000 })
    const first = await viewerState()
    const [at, of] = first.counter.split(' / ').map(Number)
    assert.ok(of >= 3 && at >= 1 && at <= of - 2, first.counter)
    assert.match(first.alt, /^IMG_.*\.png$/)
    assert.deepEqual(first.labels.filter((l) => ['Previous', 'Next', 'Close', 'Save to Downloads'].includes(l)).sort(), ['Close', 'Next', 'Previous', 'Save to Downloads'].filter((l) => l !== 'Previous' || at > 1).sort())
    // The picture is complete before it reaches the screen.
    await pause(1500)
    await shots('gallery')

    // Page through: the Next button and the arrow keys, within bounds.
    await clickFirst('[data-testid="media-next"]', 'the next button')
    await session.waitFor(async () => (await viewerState()).counter === `${at + 1} / ${of}`, { what: 'the next picture' })
    await session.sendKeys(await session.find('body'), '\uE014')
    await session.waitFor(async () => (await viewerState()).counter === `${at + 2} / ${of}`, { what: 'the arrow key' })
    await session.sendKeys(await session.find('body'), '\uE012')
    await session.waitFor(async () => (await viewerState()).counter === `${at + 1} / ${of}` && (await viewerState()).painted, { what: 'back with the left arrow' })

    // Zoom: a double click zooms to 3 and leaves the chrome showing; another one zooms out.
    await pause(400)
    await mouse([{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 80 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }])
    // The chrome's single-tap timer (300 ms) runs out before the zoom is read.
    await pause(700)
    await session.waitFor(async () => (await viewerState()).zoom.includes('scale(3)'), { what: 'the picture zoomed in' })
    await pause(450)
    assert.equal((await viewerState()).chromeHidden, false, 'a double click leaves the chrome as it was')
    await shots('gallery-zoomed')
    await mouse([{ type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }, { type: 'pause', duration: 80 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }])
    await session.waitFor(async () => (await viewerState()).zoom.includes('scale(1)') || !(await viewerState()).zoom, { what: 'the picture zoomed out' })

    // Save the current picture through the save dialog into the downloads folder.
    const name = (await viewerState()).alt
    await clickFirst('[data-testid="media-save"]', 'the save button')
    const dialog = await waitUntil(async () => Number(await x('find', 'Save to Downloads')), 'the save dialog', 30_000)
    await run('/usr/bin/python3', [keys, 'press', String(dialog), 'Return'])
    const saved = join(downloads, name)
    await waitUntil(() => existsSync(saved) && readFileSync(saved).length > 0, 'the saved picture', 30_000)
    const newest = (await serviceRequest(token, 'GET', `/teams/${team}/channels/${channelId('design')}/messages?limit=50`)).body.messages
    const attachment = newest.flatMap((m) => m.attachments ?? []).find((a) => a.name === name)
    const original = Buffer.from(await (await fetch(attachment.url)).arrayBuffer())
    assert.ok(original.length > 100_000)
    await waitUntil(() => readFileSync(saved).equals(original), 'the saved bytes to match the picture', 10_000)

    // Drag down: 100 px springs back, 130 px closes (the drag counts from the move that decided it, 6 px in).
    const drag = async (dy) => {
      await session.cmd('POST', '/actions', {
        actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
          { type: 'pointerMove', origin: 'viewport', x: 600, y: 300 },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerMove', origin: 'viewport', x: 600, y: 306, duration: 50 },
          { type: 'pointerMove', origin: 'viewport', x: 600, y: 300 + dy, duration: 150 },
          { type: 'pointerUp', button: 0 },
        ] }],
      })
      await session.cmd('DELETE', '/actions')
    }
    await drag(100)
    await pause(500)
    assert.ok(await js('return !!document.querySelector(\'[data-testid="media-viewer"]\')'), 'a short drag springs back')
    await drag(130)
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="media-viewer"]\')'), { what: 'the viewer closed by the drag' })
    assert.ok((await js('return window.__consoleLines')).includes('[media-viewer] close via swipe'))
    // Meanwhile the window lost focus to the save dialog and came back (a catch-up merges older
    // messages in front): the list under the viewer still shows the album (it only follows its end).
    await pause(500)
    const albumAfter = await albumBox()
    assert.ok(albumAfter?.inView, `the album left the view: ${JSON.stringify(albumBefore)} then ${JSON.stringify(albumAfter)}`)

    // Escape closes too.
    await clickFirst('[data-testid="message-album"] [data-testid="album-tile"]', 'the album again')
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="media-viewer"]\')'), { what: 'the viewer again' })
    await session.sendKeys(await session.find('body'), '\uE00C')
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="media-viewer"]\')'), { what: 'the viewer closed by Escape' })

    // The review PDF: twelve pages appear one after another, with selectable text.
    await clickFile('Design review - onboarding')
    await session.waitFor(() => js('return document.querySelector(\'[data-testid="file-preview-footer"]\')?.textContent.trim() === "Page 12 of 12"'), { what: 'all twelve pages', timeout: 30_000 })
    const pdf = await js(`const pages = [...document.querySelectorAll('[data-testid="file-preview-pages"] .pdf-page')]
      return { pages: pages.length, text: pages[0].querySelector('.textLayer')?.textContent ?? '', width: pages[0].getBoundingClientRect().width, painted: pages.every((p) => p.querySelector('canvas').width > 0) }`)
    assert.equal(pdf.pages, 12)
    assert.ok(pdf.painted)
    assert.match(pdf.text, /Design review: onboarding/)
    // pdf.js ran in its own worker, served from the app under the page's policy, not on the page's thread.
    const lines = await js('return window.__consoleLines')
    assert.deepEqual(lines.filter((l) => /fake worker|Content Security Policy|eval/i.test(l)), [])
    await shots('pdf')
    // A narrower window rescales the pages, and their text layers with them.
    const layer = () => js(`const page = document.querySelector('.pdf-page'); const text = page.querySelector('.textLayer')
      return { page: page.getBoundingClientRect().width, text: text.getBoundingClientRect().width, scale: Number(page.style.getPropertyValue('--scale-factor')) }`)
    const wide = await layer()
    const rect = await session.windowRect()
    await session.cmd('POST', '/window/rect', { width: Math.round(rect.width * 0.7), height: rect.height })
    await session.waitFor(async () => (await layer()).page < wide.page - 50, { what: 'the page narrower' })
    await session.waitFor(async () => {
      const narrow = await layer()
      return Math.abs(narrow.text - narrow.page) <= 2 && Math.abs(narrow.scale - wide.scale * (narrow.page / wide.page)) < 0.01
    }, { what: 'the text layer following the page' })
    await session.cmd('POST', '/window/rect', { width: rect.width, height: rect.height })
    await clickFirst('[data-testid="file-preview-close"]', 'the close button')
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="file-preview"]\')'), { what: 'the preview closed' })

    // The build log: its first 512 KiB as text, with the truncation footer.
    await openChannel('engineering')
    await clickFile('build-2291')
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="file-preview-text"]\')'), { what: 'the log text', timeout: 20_000 })
    const log = await js('return { length: new TextEncoder().encode(document.querySelector(\'[data-testid="file-preview-text"]\').textContent).length, footer: document.querySelector(\'[data-testid="file-preview-footer"]\')?.textContent.trim() }')
    assert.ok(log.length > 500_000 && log.length <= 524288, `${log.length} bytes shown`)
    assert.equal(log.footer, 'Only the beginning of this file is shown')
    await shots('text')
    await session.sendKeys(await session.find('body'), '\uE00C')
    await session.waitFor(() => js('return !document.querySelector(\'[data-testid="file-preview"]\')'), { what: 'the preview closed by Escape' })

    // Bad files, sent by this user into engineering.
    const upload = async (bytes, fileName, type) => {
      const form = new FormData()
      form.append('file', new Blob([bytes], { type }), fileName)
      form.append('mime_type', type)
      const answer = await fetch(`${serviceUrl()}/teams/${team}/upload/file`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form })
      assert.equal(answer.status, 200, await answer.clone().text())
      return (await answer.json()).url
    }
    const send = async (fileName, type, bytes, extra = {}) => {
      const url = await upload(bytes, fileName, type)
      await js('return window.halvorenTestSession.send(arguments[0])', {
        type: 'send_message',
        payload: { channel_id: channelId('engineering'), temp_id: `local-${Date.now()}-abcdef`, content: '', file_url: url, file_name: fileName, file_size: bytes.length, file_mime_type: type, ...extra },
      })
    }
    const huge = Buffer.alloc(100 * 1024 * 1024, 'a big line of text that goes on and on\n')
    await send('broken.pdf', 'application/pdf', Buffer.from('%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 9 0 R >>\ntrailer garbage', 'latin1'))
    await send('huge.txt', 'text/plain', huge)
    await send('broken.png', 'image/png', Buffer.from('this is not a picture at all'), { file_width: 640, file_height: 480 })
    // Own messages pin the list to its end for a moment: a person clicks once it has come to rest.
    const scrollTop = () => js('return document.querySelector(\'[data-testid="message-scroller"]\')?.scrollTop ?? null')
    await session.waitFor(async () => {
      const shown = await js('return document.querySelectorAll(\'[data-testid="message-image"]\').length > 0 && [...document.querySelectorAll(\'[data-testid="message-file"]\')].some((e) => e.textContent.includes("huge.txt"))')
      const before = await scrollTop()
      await pause(300)
      return shown && before === (await scrollTop())
    }, { what: 'the sent files shown and the list at rest', timeout: 20_000 })

    await clickFile('broken.pdf')
    await session.waitFor(() => js('return document.querySelector(\'[data-testid="file-preview-failed"]\')?.textContent.trim() === "Could not open a preview of this file"'), { what: 'the malformed PDF failing clearly', timeout: 20_000 })
    await shots('pdf-malformed')
    await clickFirst('[data-testid="file-preview-close"]', 'the close button')

    const before = treeMegabytes()
    const started = Date.now()
    await clickFile('huge.txt')
    await session.waitFor(() => js('return !!document.querySelector(\'[data-testid="file-preview-text"]\')'), { what: 'the head of the 100 MB file', timeout: 30_000 })
    const hugeShown = await js('return { length: document.querySelector(\'[data-testid="file-preview-text"]\').textContent.length, footer: document.querySelector(\'[data-testid="file-preview-footer"]\')?.textContent.trim() }')
    assert.equal(hugeShown.length, 524288)
    assert.equal(hugeShown.footer, 'Only the beginning of this file is shown')
    await pause(500)
    const grown = treeMegabytes() - before
    console.log(`100 MB text file: head shown after ${Date.now() - started} ms; the program's processes grew by ${grown.toFixed(0)} MB (of ${before.toFixed(0)} MB)`)
    // Reading the whole file would hold 100 MB of bytes and more of text; the head is half a megabyte.
    assert.ok(before > 50 && grown < 90, `grew by ${grown.toFixed(0)} MB`)
    await clickFirst('[data-testid="file-preview-close"]', 'the close button')

    const brokenTile = await session.waitFor(
      () => js('return [...document.querySelectorAll(\'[data-testid="message-image"]\')].at(-1) ?? null'),
      { what: 'the broken picture' },
    )
    await press(brokenTile, 'the broken picture')
    await session.waitFor(() => js('return [...document.querySelectorAll(\'[data-testid="media-failure"]\')].some((c) => c.textContent.includes("Could not open a preview of this file") && c.getBoundingClientRect().width > 0)'), { what: 'the card of the picture that did not decode', timeout: 20_000 })
    await shots('image-failed')
    await session.sendKeys(await session.find('body'), '\uE00C')
  } finally {
    await program?.stop?.()
    await service.stop()
    home.remove()
  }
})
