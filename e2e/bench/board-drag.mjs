#!/usr/bin/env node
// Prints frame times of the board screen in the real window on a board of 50 columns and 2,000 cards
// (seeded through the local chat service), beside a floor measured in the same run on the same page:
// - the floor: the strip scrolled sideways a step a frame, nothing dragged;
// - a card dragged across the whole board (pointer events a frame, the strip scrolling at its edge);
// - zooming by Ctrl with small wheel turns a frame;
// and the hit tests per frame while dragging (each reads the card elements of the column under the
// pointer once: counted as those look-ups).
// Usage: HALVOREN_BINARY=build/test/src/shell/halvoren node e2e/bench/board-drag.mjs
// (starts its own X server and session bus). No timed assertion: figures and ratios only.
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const COLUMNS = 50
const CARDS = 2000
const FRAMES = Number(process.env.FRAMES ?? 150)

const pct = (list, p) => {
  const sorted = [...list].sort((a, b) => a - b)
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))]
}
const ms = (v) => `${v.toFixed(1)} ms`

const service = await startService()
const program = await startProgram()
const session = program.session
try {
  const me = await signIn(session, service)
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams[0].id
  const api = (method, path, body) => serviceRequest(me.token, method, `/teams/${team}${path}`, body)
  const board = (await api('POST', '/boards', { name: 'Big board' })).body.board
  for (let c = 0; c < COLUMNS; c++) await api('POST', `/boards/${board.id}/columns`, { name: `Stage ${c + 1}` })
  const columns = (await api('GET', `/boards/${board.id}`)).body.board.columns
  const jobs = Array.from({ length: CARDS }, (_, i) => () =>
    api('POST', `/boards/${board.id}/columns/${columns[i % COLUMNS].id}/cards`, { title: `Task ${i + 1}: ${'follow up on the draft '.repeat(1 + (i % 3))}`.trim() }))
  for (let i = 0; i < jobs.length; i += 8) await Promise.all(jobs.slice(i, i + 8).map((job) => job()))
  console.log(`seeded ${COLUMNS} columns and ${CARDS} cards`)

  await session.setTimeouts({ script: 600_000 })
  const js = (script, ...args) => session.execute(script, ...args)
  const inPage = (body, ...args) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done({ error: String(e) }))`, ...args)
  await session.waitFor(async () => {
    await session.click(await session.find('[data-testid="rail-item"][data-path="/board"]'))
    return true
  })
  await session.waitFor(async () => {
    await session.click(await session.find(`[data-testid="board-row"][data-board-id="${board.id}"]`))
    return true
  })
  await session.waitFor(async () => (await js('return document.querySelectorAll("[data-board-card]").length')) === CARDS, { what: 'every card drawn', timeout: 120_000 })

  const FRAME_LOOP = `
    const frames = []
    let last = performance.now()
    const tick = () => new Promise((r) => requestAnimationFrame(r)).then(() => { const now = performance.now(); frames.push(now - last); last = now })
  `
  const floor = await inPage(`${FRAME_LOOP}
    const s = document.querySelector('[data-testid="board-strip"]')
    s.scrollLeft = 0
    for (let i = 0; i < arguments[0]; i++) { s.scrollLeft += 24; await tick() }
    s.scrollLeft = 0
    await tick()
    return frames.slice(1)`, FRAMES)

  const dragRun = await inPage(`${FRAME_LOOP}
    const s = document.querySelector('[data-testid="board-strip"]')
    const card = s.querySelector('[data-board-card]')
    const r = card.getBoundingClientRect()
    const surface = s.getBoundingClientRect()
    const at = (type, x, y, target = s) => target.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, pointerId: 7, pointerType: 'mouse', button: 0, bubbles: true }))
    // Hit tests: the look-ups of a column's cards under the pointer.
    const original = Element.prototype.querySelectorAll
    let lookups = 0
    Element.prototype.querySelectorAll = function (selector) { if (selector === '[data-board-card]') lookups++; return original.call(this, selector) }
    const perFrame = []
    at('pointerdown', r.left + 20, r.top + 10, card)
    await tick()
    frames.length = 0
    for (let i = 0; i < arguments[0]; i++) {
      const x = surface.left + 80 + ((surface.width - 90) * Math.min(1, i / (arguments[0] * 0.4)))
      const y = surface.top + 60 + (i % 40) * 6
      lookups = 0
      at('pointermove', x, y)
      await tick()
      perFrame.push(lookups)
    }
    at('pointercancel', 0, 0)
    Element.prototype.querySelectorAll = original
    await tick()
    return { frames: frames.slice(1), perFrame, scrolled: s.scrollLeft }`, FRAMES)

  const zoomed = await inPage(`${FRAME_LOOP}
    const s = document.querySelector('[data-testid="board-strip"]')
    const box = s.getBoundingClientRect()
    for (let i = 0; i < arguments[0]; i++) {
      const deltaY = (Math.floor(i / 30) % 2 ? 1 : -1) * 10
      const wheel = new WheelEvent('wheel', { deltaY, deltaMode: 0, ctrlKey: true, clientX: box.left + box.width / 2, clientY: box.top + 100, bubbles: true, cancelable: true })
      s.dispatchEvent(wheel)
      await tick()
    }
    return { frames: frames.slice(1), level: document.querySelector('[data-testid="board-zoom-level"]')?.textContent.trim() }`, FRAMES)
  const zoomRun = zoomed?.frames ?? zoomed

  // One card changed by someone else: which card elements of the page change with it.
  await js(`const s = document.querySelector('[data-testid="board-strip"]')
    window.__touched = new Set()
    window.__watch = new MutationObserver((records) => { for (const r of records) { const card = (r.target.nodeType === 1 ? r.target : r.target.parentElement)?.closest('[data-board-card]'); window.__touched.add(card ? card.dataset.cardId : 'outside a card') } })
    window.__watch.observe(s, { subtree: true, childList: true, characterData: true, attributes: true })`)
  const target = (await api('GET', `/boards/${board.id}`)).body.board.columns[7].cards[3]
  await api('PATCH', `/boards/${board.id}/cards/${target.id}`, { title: 'Renamed by someone else' })
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0])?.textContent.includes("Renamed by someone else")', `[data-card-id="${target.id}"]`)), { what: 'the renamed card' })
  await new Promise((r) => setTimeout(r, 500))
  const touched = await js('window.__watch.disconnect(); return [...window.__touched]')

  if (floor?.error || dragRun?.error || zoomRun?.error) throw new Error(JSON.stringify({ floor: floor.error, drag: dragRun.error, zoom: zoomRun?.error }))
  const line = (name, frames) => {
    if (!Array.isArray(frames)) return console.log(`${name}: no figures (${JSON.stringify(frames)?.slice(0, 300)})`)
    const p50 = pct(frames, 50)
    const p95 = pct(frames, 95)
    console.log(`${name.padEnd(34)} p50 ${ms(p50)}  p95 ${ms(p95)}  (p95 ${(p95 / pct(floor, 95)).toFixed(2)}× the floor, ${frames.length} frames)`)
  }
  line('floor: strip scrolled, no drag', floor)
  line('card dragged across the board', dragRun.frames)
  line(`zoom by Ctrl + fine wheel (ends at ${zoomed?.level})`, zoomRun)
  const most = Math.max(...dragRun.perFrame)
  const mean = dragRun.perFrame.reduce((a, b) => a + b, 0) / dragRun.perFrame.length
  console.log(`one card renamed elsewhere: ${touched.length} element group(s) of the page changed: ${touched.map((id) => (id === target.id ? 'that card' : id)).join(', ')}`)
  console.log(`hit tests per frame while dragging: at most ${most}, mean ${mean.toFixed(2)} (the strip scrolled to ${Math.round(dragRun.scrolled)} px)`)
} finally {
  await program.stop()
  program.home.remove()
  await service.stop()
}
