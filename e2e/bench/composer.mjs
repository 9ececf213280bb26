#!/usr/bin/env node
// The composer in the real window with a 5,000-message channel open: a keystroke until the frame
// that shows it (peer: a bare text area on a plain page in the same window and run), and a send
// until the own message shows as sent (floor: the same frame's echo on a plain socket to the
// service, no page at all), and the store's own send without the composer.
// Usage: node e2e/bench/composer.mjs   (HALVOREN_BINARY, RUNS)
import { resolve, join } from 'node:path'
import { createRequire } from 'node:module'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')
const WebSocket = createRequire(resolve(here, '../../service/package.json'))('ws')

const RUNS = Number(process.env.RUNS ?? 40)
const MESSAGES = Number(process.env.MESSAGES ?? 5000)

const stats = (xs) => {
  if (!Array.isArray(xs)) throw new Error(JSON.stringify(xs))
  const s = [...xs].sort((a, b) => a - b)
  return { p50: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], max: s[s.length - 1] }
}
const line = (what, figure, peer, peerName) =>
  console.log(
    `${what}: p50 ${figure.p50.toFixed(1)} ms, p95 ${figure.p95.toFixed(1)} ms (max ${figure.max.toFixed(1)}); ` +
      `${peerName} p50 ${peer.p50.toFixed(1)} ms, p95 ${peer.p95.toFixed(1)} ms; ratio p50 ${(figure.p50 / Math.max(peer.p50, 0.1)).toFixed(2)}, p95 ${(figure.p95 / Math.max(peer.p95, 0.1)).toFixed(2)}`,
  )

const service = await startService()
const program = await startProgram()
const session = program.session
try {
  const me = await signIn(session, service)
  await session.setTimeouts({ script: 300_000 })
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams[0].id
  const general = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id

  await session.waitFor(() => session.execute('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await session.execute('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await session.waitFor(() => session.execute('return document.activeElement?.dataset.testid === "composer-field"'), { what: 'the open channel', timeout: 30_000 })

  // The channel's real history, repeated under older ids until it holds 5,000 messages.
  const held = await session.executeAsync(`const done = arguments[arguments.length - 1]
    const chat = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('chat')
    const channel = arguments[0]
    const real = chat.channelStates.get(channel).messages.filter((m) => m.status === 'sent' || !m.status)
    const oldest = Math.min(...real.map((m) => Date.parse(m.created_at)))
    const minSeq = Math.min(...real.map((m) => m.seq ?? 1))
    const older = Array.from({ length: arguments[1] - real.length }, (_, i) => {
      const m = real[i % real.length]
      return { ...m, id: 'bench-' + i, seq: minSeq - 1 - i, created_at: new Date(oldest - (i + 1) * 60000).toISOString(), reactions: [], thread_root_id: null }
    }).reverse()
    chat.prependHistory(older, false, channel)
    requestAnimationFrame(() => requestAnimationFrame(() => done(chat.channelStates.get(channel).messages.length)))`, general, MESSAGES)
  if (held < MESSAGES) throw new Error(`the channel holds ${held} messages`)
  console.log(`channel open with ${held} messages`)

  // One character per step: the value changes and its input event fires, then the time runs until
  // the next frame has been painted. The peers are the same on a bare text area: in an empty page of
  // its own ('frame'), and in this page over an opaque cover the size of the window ('page'). The
  // engine paints the whole view again for each edit of a focused field of the window's own page,
  // not of a page framed in it: the second peer is the floor any composer of the window has.
  const typing = (peer) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      const peer = arguments[0]
      let field = document.querySelector('[data-testid="composer-field"]')
      let win = window
      let frameHost = null
      if (peer === 'page') {
        frameHost = document.createElement('div')
        frameHost.style.cssText = 'position:fixed;inset:0;z-index:9999;background:var(--color-background)'
        field = document.createElement('textarea')
        field.style.cssText = 'position:absolute;left:0;bottom:0;width:600px;height:80px'
        frameHost.appendChild(field)
        document.body.appendChild(frameHost)
      } else if (peer === 'frame') {
        frameHost = document.createElement('iframe')
        frameHost.style.cssText = 'position:fixed;left:0;bottom:0;width:600px;height:80px;border:0;z-index:9999'
        document.body.appendChild(frameHost)
        win = frameHost.contentWindow
        field = win.document.createElement('textarea')
        win.document.body.appendChild(field)
      }
      const frame = () => new Promise((r) => win.requestAnimationFrame(() => r()))
      const text = 'the quick brown fox jumps over the lazy dog '
      ;(async () => {
        field.focus()
        const times = []
        for (let i = 0; i < arguments[1]; i++) {
          await frame()
          const t0 = win.performance.now()
          field.value += text[i % text.length]
          field.setSelectionRange(field.value.length, field.value.length)
          field.dispatchEvent(new win.InputEvent('input', { bubbles: true, data: text[i % text.length], inputType: 'insertText' }))
          await frame()
          times.push(win.performance.now() - t0)
        }
        field.value = ''
        field.dispatchEvent(new win.InputEvent('input', { bubbles: true }))
        frameHost?.remove()
        done(times)
      })().catch((e) => done({ error: String(e && e.stack || e) }))`, peer, RUNS * 3)
  const bare = await typing('frame')
  const inPage = await typing('page')
  const keys = await typing(null)
  const inPage2 = await typing('page')
  const bare2 = await typing('frame')
  line(`keystroke to painted character, ${MESSAGES}-message channel open`, stats(keys), stats([...bare, ...bare2]), 'bare text area')
  line(`keystroke to painted character, ${MESSAGES}-message channel open`, stats(keys), stats([...inPage, ...inPage2]), 'bare text area in the window\'s own page')

  // Send: Enter in the composer until the own message shows as sent in the list.
  const sends = await session.executeAsync(`const done = arguments[arguments.length - 1]
    const chat = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('chat')
    const field = document.querySelector('[data-testid="composer-field"]')
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
    ;(async () => {
      const times = []
      for (let i = 0; i < arguments[0]; i++) {
        const text = 'bench send ' + i + ' ' + Math.random().toString(36).slice(2, 8)
        field.value = text
        field.dispatchEvent(new InputEvent('input', { bubbles: true }))
        await frame()
        const t0 = performance.now()
        field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }))
        for (;;) {
          await frame()
          if (chat.messages.some((m) => m.content === text && m.status === 'sent')) break
          if (performance.now() - t0 > 10000) throw new Error('no echo for ' + text)
        }
        times.push(performance.now() - t0)
      }
      done(times)
    })().catch((e) => done({ error: String(e && e.stack || e) }))`, RUNS)

  // The same send made by the store directly, without the composer: what the composer adds.
  const storeSends = await session.executeAsync(`const done = arguments[arguments.length - 1]
    const chat = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('chat')
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
    ;(async () => {
      const times = []
      for (let i = 0; i < arguments[0]; i++) {
        const text = 'store send ' + i + ' ' + Math.random().toString(36).slice(2, 8)
        await frame()
        const t0 = performance.now()
        void chat.sendText(text, [])
        for (;;) {
          await frame()
          if (chat.messages.some((m) => m.content === text && m.status === 'sent')) break
          if (performance.now() - t0 > 10000) throw new Error('no echo for ' + text)
        }
        times.push(performance.now() - t0)
      }
      done(times)
    })().catch((e) => done({ error: String(e && e.stack || e) }))`, RUNS)
  line(`send through the composer vs the store's own send`, stats(sends), stats(storeSends), 'store send')

  // Floor: the same frame and its echo on a plain socket, outside the program.
  const socket = new WebSocket(`${service.url.replace('http', 'ws')}/ws/team/${team}?token=${encodeURIComponent(me.token)}`)
  await new Promise((ok, fail) => {
    socket.once('open', ok)
    socket.once('error', fail)
  })
  const raw = []
  for (let i = 0; i < RUNS; i++) {
    const temp = `local-${Date.now()}-raw${i}`
    const echoed = new Promise((ok) => {
      const on = (data) => {
        const frame = JSON.parse(String(data))
        if (frame.type === 'new_message' && frame.payload.temp_id === temp) {
          socket.off('message', on)
          ok()
        }
      }
      socket.on('message', on)
    })
    const t0 = performance.now()
    socket.send(JSON.stringify({ type: 'send_message', payload: { channel_id: general, content: `raw ${i}`, temp_id: temp, mentions: [] } }))
    await echoed
    raw.push(performance.now() - t0)
  }
  socket.close()
  line(`send to own message shown as sent, ${MESSAGES}-message channel`, stats(sends), stats(raw), 'plain socket echo')
} finally {
  await program.stop()
  program.home.remove()
  await service.stop()
}
