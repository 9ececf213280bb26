#!/usr/bin/env node
// Prints figures of the message list in the real window over the longest channel of the local chat
// service (10,000 messages and more), held in memory as a hydrated cache hands them over:
// - open to the newest rows painted, over several opens, beside a floor: the same window painting
//   50 plain rows;
// - message rows in the page at any time while the whole history is scrolled through;
// - frame times while scrolling the whole history with wheel turns, beside a floor: the same
//   scroll over a plain page of as many one-line rows, with no script at all;
// - the process tree's memory (program, web and network processes) before the scroll and after
//   scrolling back to the bottom, each process apart, beside a
//   floor: a fresh window scrolling the same messages through a plain list drawing only the rows in
//   view, with no framework; then what a second scroll through the whole history adds.
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/message-list.mjs
// (a test build: the list is mounted through its hooks). Starts its own X server and session bus.
// WITHOUT_FILES=1 drops the files, pictures, voice notes and link previews from the messages, to tell
// the pictures' share of the memory from the rows' own. HALVOREN_EARLIER_BINARY (another test build,
// say from before a change) is measured the same way after it, against the same service, and the
// memory figures of this build are printed as ratios to its own. OPENS_ONLY=1 measures the opens
// alone (a minute a build), to gather more of them across runs.
import { resolve } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'
import { programTreeKb } from '../lib/processTree.mjs'

runUnderOwnDisplay(import.meta.url)

const { binary, startProgram } = await import('../lib/program.mjs')
const { serviceUrl, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const STEP_PX = Number(process.env.STEP_PX ?? 600)
const WITHOUT_FILES = process.env.WITHOUT_FILES === '1'
const OPENS_ONLY = process.env.OPENS_ONLY === '1'

const async = (session, body, ...args) =>
  session.executeAsync(`const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done({ error: String(e) }))`, ...args)

const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]
}
const ms = (v) => `${v.toFixed(1)} ms`

// Scrolls the element towards the top with wheel turns, one step a frame, for at most 150 frames a
// call (a WebDriver call must answer within minutes); the frame times and the most message rows seen
// in the page gather in the page.
const SCROLL_UP = `
  const s = arguments[0] === 'list' ? document.querySelector('[data-testid="message-scroller"]') : document.getElementById('bench-floor')
  const step = arguments[1]
  const run = (window.__benchScroll ??= { frames: [], rows: 0 })
  run.last = performance.now()
  for (let i = 0; i < 150 && s.scrollTop > 0; i++) {
    s.dispatchEvent(new WheelEvent('wheel', { deltaY: -step, bubbles: true }))
    s.scrollTop -= step
    await new Promise((r) => requestAnimationFrame(r))
    const now = performance.now()
    run.frames.push(now - run.last)
    run.last = now
    run.rows = Math.max(run.rows, s.querySelectorAll('[data-testid="message-row"]').length)
  }
  if (s.scrollTop > 0) return null
  window.__benchScroll = undefined
  return { frames: run.frames, rows: run.rows }`

async function scrollWhole(session, which) {
  for (;;) {
    const done = await async(session, SCROLL_UP, which, STEP_PX)
    if (done?.error) throw new Error(done.error)
    if (done) return done
  }
}

const OPENS = 6
const FLOOR_OPEN = `
  const t0 = performance.now()
  const d = document.createElement('div')
  d.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:var(--color-background)'
  for (let i = 0; i < 50; i++) {
    const p = document.createElement('p')
    p.style.padding = '8px 16px'
    p.textContent = 'message ' + i
    d.appendChild(p)
  }
  document.body.appendChild(d)
  d.scrollTop = d.scrollHeight
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
  const t = performance.now() - t0
  d.remove()
  return t`
const OPEN = `
  const t0 = performance.now()
  await window.halvorenTestConversation.openWith(arguments[0], arguments[1], window.__benchMessages)
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r))
    if (document.querySelector('[data-message-id="' + arguments[2] + '"]')) break
  }
  await new Promise((r) => requestAnimationFrame(r))
  return performance.now() - t0`

// Elements in the page, to tell rows left in the document from memory held elsewhere.
const ELEMENTS = `return document.getElementsByTagName('*').length`

// Every message of the longest channel into the page (oldest first, as a hydrated cache hands
// them over), fetched without showing them: the bench's first open is the window's first list.
async function loadChannel(session) {
  const loaded = await async(session, `
      const token = localStorage.getItem('token')
      const get = async (path) => (await fetch(arguments[0] + path, { headers: { Authorization: 'Bearer ' + token } })).json()
      const team = (await get('/teams')).teams[0].id
      const channel = (await get('/teams/' + team + '/channels')).channels.find((c) => c.name === 'general').id
      const all = []
      let before
      for (;;) {
        const url = new URL(arguments[0] + '/teams/' + team + '/channels/' + channel + '/messages')
        url.searchParams.set('limit', '200')
        if (before) url.searchParams.set('before_seq', before)
        const page = await (await fetch(url, { headers: { Authorization: 'Bearer ' + token } })).json()
        all.unshift(...page.messages.reverse())
        if (!page.has_more) break
        before = all[0].seq
      }
      const bare = arguments[1] ? { file_url: null, file_thumbnail_url: null, file_mime_type: null, attachments: [], voice_url: null, link_preview: null, link_url: null } : {}
      window.__benchMessages = all.map((m) => ({ ...m, status: 'sent', ...bare }))
      return { team, channel, count: all.length, newest: all.at(-1).id }`, serviceUrl(), WITHOUT_FILES)
  if (loaded.error) throw new Error(loaded.error)
  return loaded
}

// The memory figure's floor: the same window over the same messages, drawing only the rows in view
// with no framework, a fixed-height row of plain text each, built anew on every scroll.
const PLAIN_LIST = `
  const all = window.__benchMessages
  const ROW = 80
  const d = document.createElement('div')
  d.id = 'bench-floor'
  d.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:var(--color-background)'
  const sizer = document.createElement('div')
  sizer.style.cssText = 'position:relative;height:' + all.length * ROW + 'px'
  d.appendChild(sizer)
  document.body.appendChild(d)
  const draw = () => {
    const first = Math.max(0, Math.floor(d.scrollTop / ROW) - 5)
    const last = Math.min(all.length, Math.ceil((d.scrollTop + d.clientHeight) / ROW) + 5)
    const rows = []
    for (let i = first; i < last; i++) {
      const row = document.createElement('div')
      row.style.cssText = 'position:absolute;left:0;right:0;overflow:hidden;padding:8px 16px;height:' + ROW + 'px;transform:translateY(' + i * ROW + 'px)'
      const head = document.createElement('div')
      head.textContent = (all[i].sender_name ?? '') + ' · ' + all[i].created_at
      const text = document.createElement('p')
      text.textContent = all[i].content ?? ''
      row.append(head, text)
      rows.push(row)
    }
    sizer.replaceChildren(...rows)
  }
  d.addEventListener('scroll', draw, { passive: true })
  d.scrollTop = d.scrollHeight
  draw()`

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))
const mb = (kb) => `${(kb / 1024).toFixed(1)} MB`
const signedMb = (kb) => `${kb < 0 ? '-' : '+'}${mb(Math.abs(kb))}`
const growth = ({ before, after }) => after.pss - before.pss

// The memory of the whole process tree (program, web and network processes) before the scroll, back
// at the bottom, and half a minute on (the engine frees collected objects and bitmaps lazily);
// `scrollBack` scrolls through and comes back.
async function memoryAcross(program, scrollBack) {
  const before = programTreeKb(program.home.home)
  const scrolled = await scrollBack()
  await sleep(6000)
  const after = programTreeKb(program.home.home)
  await sleep(30000)
  const later = programTreeKb(program.home.home)
  return { before, after, later, scrolled }
}

// A window of the build, signed in with the channel in its page, for the body; closed after it.
async function withChannelWindow(service, build, body) {
  const program = await startProgram({ program: build })
  // Scrolling the whole history frame by frame takes minutes on a loaded machine.
  await program.session.setTimeouts({ script: 1_800_000 })
  try {
    await signIn(program.session, service)
    return await body(program, program.session, await loadChannel(program.session))
  } finally {
    await program.stop()
  }
}

const measureMemoryFloor = (service, build) =>
  withChannelWindow(service, build, async (program, session) => {
    await session.execute(PLAIN_LIST)
    await sleep(6000)
    const { before, after, later } = await memoryAcross(program, async () => {
      await scrollWhole(session, 'floor')
      await session.execute('const d = document.getElementById("bench-floor"); d.scrollTop = d.scrollHeight')
    })
    if (!before || !after || !later) return null
    console.log(`memory floor, a plain list drawing the rows in view: PSS ${mb(before.pss)} before the scroll, ${mb(after.pss)} back at the bottom (${signedMb(growth({ before, after }))}), ${mb(later.pss)} 30 s later`)
    return { before, after, later }
  })

const measure = (service, build) =>
  withChannelWindow(service, build, async (program, session, loaded) => {
    console.log(`channel of ${loaded.count} messages, held in memory${WITHOUT_FILES ? ', without their files' : ''}`)

    // Several opens, each beside its floor: the same window painting 50 plain rows. The first is the
    // window's first list (its width not yet known); the list stays open after the last.
    const opens = []
    const floors = []
    for (let k = 0; k < OPENS; k++) {
      if (k > 0) await async(session, 'history.back(); await new Promise((r) => setTimeout(r, 1000))')
      floors.push(await async(session, FLOOR_OPEN))
      opens.push(await async(session, OPEN, loaded.team, loaded.channel, loaded.newest))
    }
    const list = (values) => values.map((v) => v.toFixed(0)).join(', ')
    const again = opens.slice(1)
    console.log(`open to the newest rows painted: first in the window ${ms(opens[0])}, then ${list(again)} ms, median ${ms(pct(again, 50))} (floor, 50 plain rows: ${list(floors)} ms, median ${ms(pct(floors, 50))}; ratio of medians ${(pct(again, 50) / pct(floors, 50)).toFixed(2)})`)

    if (OPENS_ONLY) return {}

    await sleep(6000)
    // Every picture the scroll asks for, to tell distinct addresses from distinct files.
    await session.execute('performance.clearResourceTimings(); performance.setResourceTimingBufferSize(1000000)')
    const elementsBefore = await session.execute(ELEMENTS)
    const scrollBack = async () => {
      const frames = await scrollWhole(session, 'list')
      // Back to the bottom as a person does: the scroll-to-latest button.
      await session.click(await session.find('[data-testid="scroll-to-bottom"], [data-testid="new-messages-button"]'))
      return frames
    }
    const { before, after, later, scrolled } = await memoryAcross(program, scrollBack)
    const elementsAfter = await session.execute(ELEMENTS)
    const pictures = await session.execute(`
      const names = performance.getEntriesByType('resource').filter((e) => e.initiatorType === 'img').map((e) => e.name)
      return { requests: names.length, addresses: new Set(names).size, files: new Set(names.map((n) => n.split('?')[0])).size }`)
    // A second time through: what the first left is kept for reuse, or grows with every scroll.
    const second = await memoryAcross(program, scrollBack)

    await async(session, `
      const d = document.createElement('div')
      d.id = 'bench-floor'
      d.style.cssText = 'position:fixed;inset:0;overflow:auto;z-index:9999;background:var(--color-background)'
      for (let i = 0; i < arguments[0]; i++) {
        const p = document.createElement('p')
        p.style.cssText = 'padding:8px 16px;margin:0;height:' + arguments[1] + 'px'
        p.textContent = 'message ' + i
        d.appendChild(p)
      }
      document.body.appendChild(d)
      d.scrollTop = d.scrollHeight
      await new Promise((r) => setTimeout(r, 500))`, loaded.count, 80)
    const floor = await scrollWhole(session, 'floor')
    await session.execute('document.getElementById("bench-floor")?.remove()')

    const p95 = pct(scrolled.frames, 95)
    const floorP95 = pct(floor.frames, 95)
    console.log(`scrolling the whole history, ${STEP_PX} px a wheel turn a frame: ${scrolled.frames.length} frames, median ${ms(pct(scrolled.frames, 50))}, p95 ${ms(p95)}`)
    console.log(`  floor, a plain page of ${loaded.count} rows: ${floor.frames.length} frames, median ${ms(pct(floor.frames, 50))}, p95 ${ms(floorP95)}; p95 ratio ${(p95 / floorP95).toFixed(2)}`)
    console.log(`message rows in the page at most: ${scrolled.rows}`)
    console.log(`pictures during the scroll: ${pictures.requests} requests, ${pictures.addresses} distinct addresses, ${pictures.files} distinct files`)
    if (before && after) {
      const change = (after.pss - before.pss) / before.pss
      console.log(`process tree: PSS ${mb(before.pss)} before the scroll, ${mb(after.pss)} back at the bottom (${(change * 100).toFixed(1)}%); RSS ${mb(before.rss)} → ${mb(after.rss)}`)
      const parts = (reading) => Object.entries(reading.parts).map(([name, part]) => `${name} ${mb(part.pss)} (anonymous ${mb(part.anonymous)})`).join(', ')
      console.log(`  before: ${parts(before)}`)
      console.log(`  back at the bottom: ${parts(after)}`)
      if (second.after) console.log(`  back at the bottom the second time: ${parts(second.after)}`)
      if (later) console.log(`  30 s later: PSS ${mb(later.pss)} (${(((later.pss - before.pss) / before.pss) * 100).toFixed(1)}% of before)`)
      if (second.after && second.later) console.log(`  through the whole history a second time: PSS ${mb(second.before.pss)} → ${mb(second.after.pss)} back at the bottom (${signedMb(growth(second))}), ${mb(second.later.pss)} 30 s later`)
    } else {
      console.log('process tree: not found')
    }
    console.log(`elements in the page: ${elementsBefore} before the scroll, ${elementsAfter} back at the bottom`)
    return { before, after, later }
  })

const service = await startService({ SEED_MESSAGES: process.env.SEED_MESSAGES ?? '50000' })
try {
  console.log(`this build: ${binary}`)
  const now = await measure(service, binary)
  const floor = OPENS_ONLY ? null : await measureMemoryFloor(service, binary)
  if (now.before && now.after && floor) {
    console.log(`process tree growth, list to floor: ${signedMb(growth(now))} to ${signedMb(growth(floor))} (ratio ${(growth(now) / growth(floor)).toFixed(2)})`)
  }
  const earlierBinary = process.env.HALVOREN_EARLIER_BINARY
  if (earlierBinary) {
    console.log(`earlier build: ${resolve(earlierBinary)}`)
    const then = await measure(service, resolve(earlierBinary))
    const ratio = (field) => (now[field] && then[field] ? (now[field].pss / then[field].pss).toFixed(2) : 'n/a')
    console.log(`this build to the earlier one, process tree PSS: before the scroll ${ratio('before')}, back at the bottom ${ratio('after')}, 30 s later ${ratio('later')}`)
  }
} finally {
  await service.stop()
}
