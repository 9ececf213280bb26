#!/usr/bin/env node
// Home with 2,000 channels, the switcher's keystrokes over them, and the inbox with 1,000 items, in
// the real window. Each figure is printed with its floor from the same run: the same step over a
// list of 20, or an idle frame.
// Usage: node e2e/bench/home-inbox.mjs   (HALVOREN_BINARY, RUNS)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const RUNS = Number(process.env.RUNS ?? 15)
const CHANNELS = 2000
const ITEMS = 1000

const service = await startService()
const program = await startProgram()
const session = program.session
try {
  const me = await signIn(session, service)
  await session.setTimeouts({ script: 300_000 })
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  for (let i = 0; i < CHANNELS; i += 50) {
    await Promise.all(Array.from({ length: 50 }, (_, k) => serviceRequest(me.token, 'POST', `/teams/${team}/channels`, { name: `bench-${String(i + k).padStart(4, '0')}` })))
  }
  // A fresh start loads the whole list the way a user's next start would.
  await session.execute('location.assign("/home")')
  const held = () => session.execute('return document.querySelector("#app").__vue_app__.config.globalProperties.$pinia._s.get("channels")?.channels.length ?? 0')
  await session.waitFor(async () => (await held()) > CHANNELS, { what: 'the full list', timeout: 60_000 })
  await session.waitFor(async () => (await session.execute('return document.querySelectorAll("[data-testid=channel-row]").length')) > 0, { what: 'the rows' })

  const stats = (xs) => {
    if (!Array.isArray(xs)) throw new Error(JSON.stringify(xs))
    const s = [...xs].sort((a, b) => a - b)
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], max: s[s.length - 1] }
  }
  const line = (what, figure, floor) =>
    console.log(`${what}: median ${figure.median.toFixed(1)} ms (p95 ${figure.p95.toFixed(1)}, max ${figure.max.toFixed(1)}); floor ${floor.median.toFixed(1)} ms; ratio ${(figure.median / floor.median).toFixed(2)}`)

  // In the page: the store gets the list back after it was emptied; the time runs until the frame
  // after the next render has been painted.
  const paintList = (count) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      const channels = pinia._s.get('channels')
      const full = channels.channels
      const list = full.filter((c) => c.kind === 'direct' || !c.name.startsWith('bench-')).concat(full.filter((c) => c.name.startsWith('bench-')).slice(0, arguments[0]))
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
      ;(async () => {
        const times = []
        for (let i = 0; i < arguments[1]; i++) {
          channels.channels = []
          await frame(); await frame()
          const t0 = performance.now()
          channels.channels = list
          await frame()
          await new Promise((r) => setTimeout(r, 0))
          times.push(performance.now() - t0)
        }
        channels.channels = full
        done(times)
      })().catch((e) => done({ error: String(e && e.stack || e) }))`, count, RUNS)
  const floorPaint = await paintList(20)
  const homePaint = await paintList(CHANNELS)
  line(`home paint, ${CHANNELS} channels after the list arrives`, stats(homePaint), stats(floorPaint))

  // Switcher: one keystroke into the field, until the frame after its render.
  await session.execute('location.assign("/search")')
  await session.waitFor(async () => (await session.execute('return document.activeElement?.type')) === 'search', { what: 'the switcher field', timeout: 30_000 })
  // `how`: 'idle' changes nothing; 'bare' types into a bare search field in this page over an
  // opaque cover the size of the window (the engine paints the whole view again for each edit of a
  // focused field of the window's own page, whatever the page holds); 'switcher' types into the
  // switcher's own field.
  const keystrokes = (text, how) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      let field = document.activeElement
      const cover = arguments[1] === 'bare' ? document.createElement('div') : null
      if (cover) {
        cover.style.cssText = 'position:fixed;inset:0;z-index:9999;background:var(--color-background)'
        field = document.createElement('input')
        field.type = 'search'
        cover.appendChild(field)
        document.body.appendChild(cover)
        field.focus()
      }
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
      ;(async () => {
        const times = []
        for (const value of arguments[0]) {
          await frame()
          const t0 = performance.now()
          if (arguments[1] !== 'idle') { field.value = value; field.dispatchEvent(new Event('input')) }
          await frame()
          times.push(performance.now() - t0)
        }
        cover?.remove()
        done(times)
      })().catch((e) => done({ error: String(e && e.stack || e) }))`, text, how)
  const typed = ['b', 'be', 'ben', 'benc', 'bench', 'bench-', 'bench-1', 'bench-19', 'bench-199', 'bench-1999', 'bench-199', 'bench-19', 'bench-1', 'bench-', 'bench', '']
  const switcherField = () => session.execute('document.querySelector("[data-testid=switcher-field] input")?.focus(); return document.activeElement?.type')
  const idle = await keystrokes(typed, 'idle')
  const bare = await keystrokes(typed, 'bare')
  if ((await switcherField()) !== 'search') throw new Error('the switcher field lost the focus')
  const keys = await keystrokes([...typed, ...typed], 'switcher')
  const bare2 = await keystrokes(typed, 'bare')
  await switcherField()
  line(`switcher keystroke over ${CHANNELS} channels (input to next frame)`, stats(keys), stats(idle))
  line(`switcher keystroke over ${CHANNELS} channels, floor a bare search field in the window's own page`, stats(keys), stats([...bare, ...bare2]))

  // Inbox: 1,000 items (the loaded first page repeated under new cursors), painted and scrolled.
  await session.execute('location.assign("/inbox")')
  await session.waitFor(async () => (await session.execute('return document.querySelectorAll("[data-testid=inbox-row]").length')) > 0, { what: 'the inbox', timeout: 30_000 })
  // In the page: the list scrolled 120 px a frame for 120 frames; the frame times.
  const SCROLL_FRAMES = `const scrollFrames = async (list) => {
      const frames = []
      let last = await new Promise((r) => requestAnimationFrame(r))
      for (let i = 0; i < 120; i++) {
        list.scrollTop += 120
        const now = await new Promise((r) => requestAnimationFrame(r))
        frames.push(now - last)
        last = now
      }
      return frames
    }`
  const inboxRun = (count) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      ${SCROLL_FRAMES}
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      const inbox = pinia._s.get('inbox')
      const page = inbox.items
      const base = Date.parse(page[0].event_at)
      const items = Array.from({ length: arguments[0] }, (_, i) => ({ ...page[i % page.length], cursor_id: 'bench-' + i, event_at: new Date(base - i * 60000).toISOString() }))
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
      ;(async () => {
        inbox.hasMore = false
        const paints = []
        for (let i = 0; i < arguments[1]; i++) {
          inbox.items = []
          await frame(); await frame()
          const t0 = performance.now()
          inbox.items = items
          await frame()
          await new Promise((r) => setTimeout(r, 0))
          paints.push(performance.now() - t0)
        }
        const list = document.querySelector('[data-testid=inbox-list]')
        list.scrollTop = 0
        const frames = await scrollFrames(list)
        const idle = []
        let last = await new Promise((r) => requestAnimationFrame(r))
        for (let i = 0; i < 60; i++) {
          const now = await new Promise((r) => requestAnimationFrame(r))
          idle.push(now - last)
          last = now
        }
        inbox.items = page
        done({ paints, frames, idle })
      })().catch((e) => done({ error: String(e && e.stack || e) }))`, count, RUNS)
  // The scroll's second floor: the same steps over a plain scroller of as many rows of two lines,
  // over an opaque cover the size of the window, with no script at all.
  const plainScroll = () =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      ${SCROLL_FRAMES}
      const cover = document.createElement('div')
      cover.style.cssText = 'position:fixed;inset:0;z-index:9999;background:var(--color-background)'
      const list = document.createElement('div')
      list.style.cssText = 'height:100%;overflow-y:auto'
      for (let i = 0; i < arguments[0]; i++) {
        const row = document.createElement('div')
        row.style.cssText = 'padding:12px 16px'
        row.innerHTML = '<b>Member ' + (i % 7) + '</b> in #design<br>Reacted to your message about the quarterly plan'
        list.appendChild(row)
      }
      cover.appendChild(list)
      document.body.appendChild(cover)
      ;(async () => {
        const frames = await scrollFrames(list)
        cover.remove()
        done(frames)
      })().catch((e) => done({ error: String(e && e.stack || e) }))`, ITEMS)
  const small = await inboxRun(20)
  const big = await inboxRun(ITEMS)
  const plain = await plainScroll()
  line(`inbox paint, ${ITEMS} items`, stats(big.paints), stats(small.paints))
  line(`inbox scroll frame, ${ITEMS} items`, stats(big.frames), stats(big.idle))
  line(`inbox scroll frame, ${ITEMS} items, floor a plain scroller of ${ITEMS} rows`, stats(big.frames), stats(plain))
} finally {
  await program.stop()
  program.home.remove()
  await service.stop()
}
