// The conversation view in the real window over a long channel of the local chat service: it opens
// at the bottom, older pages come in without moving what the reader looks at, new messages keep the
// list pinned or raise the "new messages" button, a jump lands on its message, other people's text
// stays text, and the mixed conversation is photographed in light and dark, English and Khmer.
import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { crc32, deflateSync } from 'node:zlib'
import { startProgram } from '../lib/program.mjs'
import { serviceRequest, serviceUrl, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'conversation-view')
const DARA = '+85512000002'
const PAGE = 'halvoren://localhost/'

let service
let program
let session
let me
let dara
let ids

async function tokenOf(phone) {
  const start = await serviceRequest(null, 'POST', '/auth/start', { phone })
  const verify = await serviceRequest(null, 'POST', '/auth/verify_totp', { user_id: start.body.user_id, code: await service.code(phone) })
  assert.equal(verify.status, 200, JSON.stringify(verify.body))
  return verify.body.token
}

const post = (token, content, mentions) =>
  serviceRequest(token, 'POST', `/teams/${ids.team}/channels/${ids.channel}/messages`, { content, mentions }).then((r) => {
    assert.equal(r.status, 200, JSON.stringify(r.body))
    return r.body
  })

async function upload(token, name, type, bytes) {
  const form = new FormData()
  form.append('file', new Blob([bytes], { type }), name)
  form.append('mime_type', type)
  const response = await fetch(`${serviceUrl()}/teams/${ids.team}/upload/file`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form })
  assert.equal(response.status, 200)
  return response.json()
}

// A real picture to upload: a small PNG of two colour bands.
function bandsPng(width = 320, height = 200) {
  const chunk = (type, data) => {
    const out = Buffer.alloc(12 + data.length)
    out.writeUInt32BE(data.length, 0)
    out.write(type, 4, 'latin1')
    data.copy(out, 8)
    out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length)
    return out
  }
  const head = Buffer.alloc(13)
  head.writeUInt32BE(width, 0)
  head.writeUInt32BE(height, 4)
  head.set([8, 2, 0, 0, 0], 8)
  const rows = Buffer.alloc((width * 3 + 1) * height)
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) rows.set(y < height / 2 ? [40, 110, 200] : [250, 180, 60], y * (width * 3 + 1) + 1 + x * 3)
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))])
}

const run = (body, ...args) => session.execute(body, ...args)
const runAsync = (body, ...args) =>
  session.executeAsync(`const done = arguments[arguments.length - 1]; Promise.resolve().then(() => { ${body} }).then(done, (e) => done({ error: String(e) }))`, ...args)

// What the reader sees: the scroller's geometry and the message rows inside its viewport.
const VIEW = `
  const s = document.querySelector('[data-testid="message-scroller"]')
  if (!s) return null
  const box = s.getBoundingClientRect()
  const rows = [...s.querySelectorAll('[data-testid="message-row"]')].map((r) => ({ id: r.dataset.messageId, top: r.getBoundingClientRect().top - box.top, bottom: r.getBoundingClientRect().bottom - box.top }))
  return { scrollTop: s.scrollTop, height: s.clientHeight, scrollHeight: s.scrollHeight, visible: rows.filter((r) => r.bottom > 0 && r.top < s.clientHeight), rendered: rows.length }`
const view = () => run(VIEW)
const distanceFromEnd = (v) => v.scrollHeight - v.scrollTop - v.height
const settle = (ms = 800) => new Promise((r) => setTimeout(r, ms))

async function openConversation(settleMs = 5500) {
  const opened = await runAsync('return window.halvorenTestConversation.open("general")')
  assert.ok(!opened.error, opened.error)
  await session.waitFor(async () => (await view())?.visible.length > 0, { what: 'the message rows', timeout: 20_000 })
  // The list holds the bottom for up to 5 s while pictures and rows settle.
  await settle(settleMs)
  return opened
}

before(async () => {
  service = await startService({ SEED_MESSAGES: '50000' })
  program = await startProgram()
  session = program.session
  me = (await signIn(session, service)).user
  dara = await tokenOf(DARA)
  const { teams } = (await serviceRequest(dara, 'GET', '/teams')).body
  const { channels } = (await serviceRequest(dara, 'GET', `/teams/${teams[0].id}/channels`)).body
  ids = { team: teams[0].id, channel: channels.find((c) => c.name === 'general').id }
  mkdirSync(ARTIFACTS, { recursive: true })
})

after(async () => {
  await program?.stop()
  await service?.stop()
})

test('the long channel opens at its newest message', async () => {
  const newest = (await serviceRequest(dara, 'GET', `/teams/${ids.team}/channels/${ids.channel}/messages?limit=1`)).body.messages[0]
  assert.ok(newest.seq >= 10_000, `general holds ${newest.seq} messages`)
  await openConversation()
  const v = await view()
  assert.ok(distanceFromEnd(v) <= 2, `distance from the end ${distanceFromEnd(v)}`)
  assert.equal(v.visible.at(-1).id, newest.id)
  assert.ok(v.rendered <= 100, `${v.rendered} rows in the page`)
})

test('scrolling up brings older pages in without moving the message being read', async () => {
  for (let page = 0; page < 3; page++) {
    // Read a little above the top first, and let the rows there be drawn and measured.
    await run(`const s = document.querySelector('[data-testid="message-scroller"]')
      s.dispatchEvent(new WheelEvent('wheel', { deltaY: -120, bubbles: true }))
      s.scrollTop = 1000`)
    await settle(1500)
    const loads = await runAsync('return window.halvorenTestConversation.loads()')
    // The older page is held back until the reader's place has been painted, as on a slow network.
    await run(`if (!window.__heldFetch) {
        const plain = window.fetch
        window.__heldFetch = { release: null, plain }
        window.fetch = (...args) => {
          const hold = window.__heldFetch
          if (!String(args[0]).includes('before_seq=')) return plain(...args)
          return new Promise((go) => (hold.release = go)).then(() => plain(...args))
        }
      }`)
    // A person's wheel turn upwards near the top of what is loaded; the message read is the first
    // one whose top is in view, as painted (read after the frame's layout and measuring).
    const anchor = await runAsync(`return (async () => {
      const s = document.querySelector('[data-testid="message-scroller"]')
      s.dispatchEvent(new WheelEvent('wheel', { deltaY: -120, bubbles: true }))
      s.scrollTop = 300
      const painted = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)))
      for (let frames = 0; frames < 60 && !window.__heldFetch.release; frames++) await painted()
      // Rows drawn for this place are measured within a frame or two; the reader looks after that.
      for (let frames = 0; frames < 3; frames++) await painted()
      const box = s.getBoundingClientRect()
      const row = [...s.querySelectorAll('[data-testid="message-row"]')].find((r) => r.getBoundingClientRect().top - box.top >= 0 && r.getBoundingClientRect().top - box.top < s.clientHeight / 2)
      return { id: row?.dataset.messageId, top: row && row.getBoundingClientRect().top - box.top, loads: window.halvorenTestConversation.loads(), answers: window.halvorenTestConversation.answers(), asked: !!window.__heldFetch.release }
    })()`)
    assert.ok(anchor.id && anchor.asked, `page ${page}: a row read and an older page asked for (${JSON.stringify(anchor)})`)
    assert.equal(anchor.loads, loads + 1, 'one older page asked for')
    // The page answers while the wheel is still turning (wheel events without movement): the rows
    // come in and are measured while the virtualiser holds back its own scroll writes.
    await run(`const s = document.querySelector('[data-testid="message-scroller"]')
      const go = window.__heldFetch.release
      window.__heldFetch.release = null
      const turn = (left) => {
        s.dispatchEvent(new WheelEvent('wheel', { deltaY: 0, bubbles: true }))
        if (left > 0) requestAnimationFrame(() => turn(left - 1))
      }
      turn(20)
      go()`)
    // The answer shown, then its rows drawn and measured.
    await session.waitFor(async () => (await runAsync('return window.halvorenTestConversation.answers()')) > anchor.answers, { what: 'an older page' })
    await settle(600)
    const after = await run(
      `const s = document.querySelector('[data-testid="message-scroller"]')
       const row = s.querySelector('[data-message-id="' + arguments[0] + '"]')
       return row ? row.getBoundingClientRect().top - s.getBoundingClientRect().top : null`,
      anchor.id,
    )
    assert.ok(after !== null, `page ${page}: the message read is still in the page (${JSON.stringify(anchor)}; now ${JSON.stringify(await view())})`)
    assert.ok(Math.abs(after - anchor.top) <= 2, `page ${page}: moved from ${anchor.top} to ${after}`)
  }
  await run('window.fetch = window.__heldFetch.plain; delete window.__heldFetch')
})

test('a new message keeps the list pinned at the bottom, and raises the button when scrolled up', async () => {
  await run(`const s = document.querySelector('[data-testid="message-scroller"]'); s.scrollTop = s.scrollHeight`)
  await settle()
  const pinned = await post(dara, 'Pinned arrival')
  await session.waitFor(async () => (await view()).visible.some((r) => r.id === pinned.id), { what: 'the arrival in view' })
  await settle()
  assert.ok(distanceFromEnd(await view()) <= 2)

  await run(`const s = document.querySelector('[data-testid="message-scroller"]')
    s.dispatchEvent(new WheelEvent('wheel', { deltaY: -120, bubbles: true }))
    s.scrollTop = s.scrollHeight - s.clientHeight - 1500`)
  await settle()
  const before = await view()
  const unseen = await post(dara, 'Arrival while reading older messages')
  const button = await session.waitFor(() => run('return document.querySelector(\'[data-testid="new-messages-button"]\')?.textContent.trim()'), { what: 'the new-messages button' })
  assert.equal(button, '1 new message')
  const after = await view()
  assert.ok(Math.abs(after.scrollTop - before.scrollTop) <= 2, `the reader was moved from ${before.scrollTop} to ${after.scrollTop}`)
  assert.ok(!after.visible.some((r) => r.id === unseen.id))
  await session.click(await session.find('[data-testid="new-messages-button"]'))
  await session.waitFor(async () => (await view()).visible.some((r) => r.id === unseen.id), { what: 'the latest message after the button' })
})

test('a jump to an old message lands on it, highlighted', async () => {
  const target = (await serviceRequest(dara, 'GET', `/teams/${ids.team}/channels/${ids.channel}/messages?limit=200`)).body.messages.at(-1)
  // Read in the frame after the jump: the highlight fades after 1.5 s.
  const landed = await runAsync(
    `const ok = window.halvorenTestConversation.scrollToMessage(arguments[0])
     return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => {
       const s = document.querySelector('[data-testid="message-scroller"]')
       const row = s.querySelector('[data-message-id="' + arguments[0] + '"]')
       const box = s.getBoundingClientRect()
       done({ ok, top: row && row.getBoundingClientRect().top - box.top, bottom: row && row.getBoundingClientRect().bottom - box.top, height: s.clientHeight,
         highlighted: !!row?.querySelector('[data-testid="message-bubble"]')?.classList.contains('highlighted') })
     })))`,
    target.id,
  )
  assert.equal(landed.ok, true)
  assert.ok(landed.top !== null, 'the message is on screen')
  assert.ok(landed.top > landed.height * 0.1 && landed.bottom < landed.height * 0.9, `at ${landed.top}..${landed.bottom} of ${landed.height}`)
  assert.equal(landed.highlighted, true)
})

test('other people\'s markup stays text, links only open web addresses, and long markdown stays responsive', async (t) => {
  // Back to the latest messages, as a person would after the jump.
  await session.click(await session.find('[data-testid="scroll-to-bottom"], [data-testid="new-messages-button"]'))
  await settle()
  await post(dara, '<img src=x onerror="window.__pwned=1"> and javascript:window.__pwned=2 and [go](javascript:window.__pwned=3)')
  const md = '```md\n' + Array.from({ length: 200 }, (_, i) => `## Part ${i}\n- [link](javascript:window.__pwned=4) **bold** <script>window.__pwned=5</script>`).join('\n').slice(0, 7900) + '\n```'
  const long = await post(dara, md)
  await session.waitFor(async () => (await view()).visible.some((r) => r.id === long.id), { what: 'the long markdown' })
  const seen = await run(`
    const s = document.querySelector('[data-testid="message-scroller"]')
    return {
      pwned: window.__pwned ?? null,
      images: [...s.querySelectorAll('img')].filter((i) => i.getAttribute('src') === 'x').length,
      scripts: s.querySelectorAll('script').length,
      hrefs: [...s.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')).filter((h) => !/^https?:\\/\\//.test(h)),
      text: s.textContent.includes('<img src=x onerror="window.__pwned=1">'),
    }`)
  assert.deepEqual(seen, { pwned: null, images: 0, scripts: 0, hrefs: [], text: true })

  // A 100 KB markdown text cannot come from the service (its limit is 8000 characters); the list
  // still has to take one from the cache or a draft without stalling.
  const shown = await runAsync(`
    const big = '\`\`\`md\\n' + '# Heading\\n**bold** and _italic_ [x](https://example.com)\\n'.repeat(1800) + '\`\`\`'
    window.halvorenTestConversation.append({ id: 'big-local', sender_id: 'someone', sender_name: 'Someone', content: big, created_at: new Date().toISOString(), status: 'sent' })
    const start = performance.now()
    return new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => ok(performance.now() - start))))`)
  t.diagnostic(`100 KB of markdown drawn in ${Math.round(shown)} ms (a loaded machine; the benchmark has the figures)`)
  // Still answering: the next frame comes, and the text is there as text.
  assert.equal(await runAsync('return new Promise((ok) => requestAnimationFrame(() => ok(document.querySelector(\'[data-message-id="big-local"]\')?.textContent.includes("# Heading") === false)))'), true)
  assert.equal(await run('return window.__pwned ?? null'), null)
})

test('a mixed conversation in light and dark, English and Khmer', async () => {
  const sokha = await run('return localStorage.getItem("token")')
  await post(dara, 'Release notes: see https://docs.example.com/release and tell me')
  const code = await post(dara, 'The fix:\n```ts\nconst total = items.reduce((sum, x) => sum + x.price, 0)\n```')
  await post(dara, '@Sokha can you check the budget?', [{ kind: 'user', user_id: me.id, start_offset: 0, length: 6 }])
  // Only a channel admin (here the owner) may mention everyone; the service drops it from others.
  await post(sokha, '@everyone please read the budget before Friday', [{ kind: 'everyone', start_offset: 0, length: 9 }])
  for (const [token, emoji] of [[dara, '🎉'], [sokha, '👍']]) {
    await serviceRequest(token, 'PUT', `/teams/${ids.team}/channels/${ids.channel}/messages/${code.id}/reaction`, { emoji })
  }
  const png = bandsPng()
  const image = await upload(sokha, 'view.png', 'image/png', png)
  const file = await upload(sokha, 'budget.pdf', 'application/pdf', Buffer.from('%PDF-1.4\n%demo\n'))
  const voice = await upload(sokha, 'note.m4a', 'audio/mp4', Buffer.alloc(2048))
  const send = (frame) => run('return window.halvorenTestSession.send(arguments[0])', { type: 'send_message', payload: { channel_id: ids.channel, temp_id: `local-${Date.now()}-${Math.random().toString(36).slice(2, 8)}`, ...frame } })
  await send({ content: '', file_url: image.url, file_name: 'view.png', file_size: png.length, file_mime_type: 'image/png', file_width: 320, file_height: 200 })
  await send({ content: 'The budget', file_url: file.url, file_name: 'budget.pdf', file_size: 15, file_mime_type: 'application/pdf' })
  await send({ content: '', voice_url: voice.url, voice_duration: 12, voice_waveform: [1, 4, 2, 6, 3] })
  await session.waitFor(async () => (await run('return document.querySelectorAll(\'[data-testid="voice-player"]\').length')) > 0, { what: 'the voice note' })

  for (const locale of ['en', 'km']) {
    for (const theme of ['light', 'dark']) {
      await run('localStorage.setItem("theme", arguments[0]); localStorage.setItem("locale", arguments[1])', theme, locale)
      await session.navigate(PAGE)
      await session.waitFor(() => run('return !!window.halvorenTestConversation && !!document.getElementById("app")?.__vue_app__'), { what: 'the page again' })
      await openConversation(2500)
      const shot = await session.screenshot()
      writeFileSync(join(ARTIFACTS, `mixed-${locale}-${theme}.png`), shot)
      const seen = await run(`return {
        theme: document.documentElement.getAttribute('data-theme'),
        link: !!document.querySelector('[data-testid="link-preview"]'),
        code: document.querySelector('[data-testid="code-block-label"]')?.textContent.trim(),
        mentions: document.querySelectorAll('[data-testid="mention-chip"]').length,
        reactions: [...document.querySelectorAll('[data-testid="reaction-chip"]')].map((c) => c.getAttribute('aria-label')),
        image: [...document.querySelectorAll('[data-testid="message-image"] img')].some((i) => i.complete && i.naturalWidth === 320),
        file: document.querySelector('[data-testid="file-detail"]')?.textContent.trim(),
        divider: document.querySelector('[data-testid="date-divider"]')?.textContent.trim() ?? null,
      }`)
      assert.equal(seen.theme, theme)
      assert.equal(seen.link, true)
      assert.equal(seen.code, 'TypeScript')
      assert.ok(seen.mentions >= 2)
      assert.ok(seen.image, 'the picture has loaded')
      assert.equal(seen.file, 'PDF · 15 B')
      if (locale === 'en') assert.deepEqual(seen.reactions.slice(-2), ['React with celebration', 'Remove thumbs up reaction'])
    }
  }
})

test('a channel already in memory draws its newest rows first, never its oldest', async () => {
  const seen = await runAsync(`return (async () => {
    const [service, team, channel] = arguments
    const url = new URL(service + '/teams/' + team + '/channels/' + channel + '/messages?limit=200')
    const page = await (await fetch(url, { headers: { Authorization: 'Bearer ' + localStorage.getItem('token') } })).json()
    const messages = page.messages.reverse().map((m) => ({ ...m, status: 'sent' }))
    history.back()
    await new Promise((r) => setTimeout(r, 500))
    const drawn = new Set()
    const watcher = new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node.nodeType === 1) node.querySelectorAll('[data-message-id]').forEach((row) => drawn.add(row.dataset.messageId))
        }
      }
    })
    watcher.observe(document.body, { childList: true, subtree: true })
    await window.halvorenTestConversation.openWith(team, channel, messages)
    await new Promise((r) => setTimeout(r, 1500))
    watcher.disconnect()
    return { newest: drawn.has(messages.at(-1).id), oldest: messages.slice(0, 30).filter((m) => drawn.has(m.id)).length }
  })()`, serviceUrl(), ids.team, ids.channel)
  assert.ok(!seen.error, seen.error)
  assert.deepEqual(seen, { newest: true, oldest: 0 })
})
