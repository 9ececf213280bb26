#!/usr/bin/env node
// Prints frame times of the board screen in the real window on a board of 50 columns and 2,000 cards
// (seeded through the local chat service), beside a floor measured in the same run on the same page:
// - the floor: the strip scrolled sideways a step a frame, nothing dragged;
// - a card dragged across the whole board (pointer events a frame, the strip scrolling at its edge);
// - zooming by Ctrl with small wheel turns a frame, and the same scales laid out at every step (how the
//   strip zoomed before a gesture was previewed as a picture);
// and the hit tests per frame while dragging (each reads the card elements of the column under the
// pointer once: counted as those look-ups); the card and column components rendered again when another
// member renames one card; the board opened to painted against a plain page of the same titles.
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

  // The same scales laid out at every step, as the strip was zoomed before it previewed a gesture as a
  // picture: the layout zoom written each frame, then put back.
  await new Promise((r) => setTimeout(r, 400))
  const laidOut = await inPage(`${FRAME_LOOP}
    const row = document.querySelector('[data-testid="board-strip-row"]')
    const before = row.style.zoom
    let scale = Number(before) || 1
    for (let i = 0; i < arguments[0]; i++) {
      scale = Math.min(1.5, Math.max(0.4, scale * Math.exp(-0.01 * (Math.floor(i / 30) % 2 ? 1 : -1) * 10)))
      row.style.zoom = String(scale)
      await tick()
    }
    row.style.zoom = before
    await tick()
    return frames.slice(1)`, FRAMES)

  // One card changed by someone else: which card and column components render again. Each mounted
  // component of the page gets an "updated" hook; the two kinds are told apart by their root element.
  await js(`window.__renders = { cards: [], columns: [] }
    const seen = new WeakSet()
    const walk = (vnode) => {
      if (!vnode || typeof vnode !== 'object') return
      const inst = vnode.component
      if (inst) {
        if (!seen.has(inst)) {
          seen.add(inst)
          const root = inst.subTree?.el
          const kind = root?.nodeType === 1 ? (root.hasAttribute('data-board-card') ? 'cards' : root.hasAttribute('data-board-column') ? 'columns' : '') : ''
          if (kind) inst.u = [...(inst.u ?? []), () => window.__renders[kind].push(root.dataset.cardId ?? root.dataset.columnId)]
        }
        return walk(inst.subTree)
      }
      if (vnode.suspense) walk(vnode.suspense.activeBranch)
      if (Array.isArray(vnode.children)) vnode.children.forEach(walk)
    }
    walk(document.querySelector('#app')._vnode)`)
  const target = (await api('GET', `/boards/${board.id}`)).body.board.columns[7].cards[3]
  await api('PATCH', `/boards/${board.id}/cards/${target.id}`, { title: 'Renamed by someone else' })
  await session.waitFor(async () => (await js('return document.querySelector(arguments[0])?.textContent.includes("Renamed by someone else")', `[data-card-id="${target.id}"]`)), { what: 'the renamed card' })
  await new Promise((r) => setTimeout(r, 500))
  const renders = await js('return window.__renders')
  const heights = await js(`return { strip: document.querySelector('[data-testid="board-strip-row"]').getBoundingClientRect().height,
    tallest: Math.max(...[...document.querySelectorAll('[data-board-column]')].slice(0, 3).map((c) => c.getBoundingClientRect().height)) }`)

  // Load to painted: the board opened again from the list, with its document in memory and with the
  // store emptied (read from the disk cache, or the service if that answers first), beside a plain page
  // of the same 2,000 titles in 50 plain columns put in the same pane. Each is timed from the start to
  // the first frame that holds every column and card.
  const loads = await inPage(`
    const [COLUMNS, CARDS, ROUNDS] = [arguments[0], arguments[1], arguments[2]]
    const app = document.querySelector('#app').__vue_app__
    const router = app.config.globalProperties.$router
    const boards = app.config.globalProperties.$pinia._s.get('boards')
    const here = router.currentRoute.value.fullPath
    const frame = () => new Promise((r) => requestAnimationFrame(r))
    const until = async (ok) => { while (!ok()) await frame(); return performance.now() }
    const drawn = () => document.querySelectorAll('[data-board-column]').length === COLUMNS && document.querySelectorAll('[data-board-card]').length === CARDS
    const titles = [...document.querySelectorAll('[data-board-column]')].map((c) => [...c.querySelectorAll('[data-testid="board-card-title"]')].map((t) => t.textContent))
    const pane = document.querySelector('[data-testid="board-detail"]').parentElement
    const result = { memory: [], disk: [], plain: [] }
    for (let round = 0; round < ROUNDS; round++) {
      for (const kind of ['memory', 'disk']) {
        await router.push('/board')
        await until(() => !document.querySelector('[data-board-column]'))
        if (kind === 'disk') boards.reset()
        await frame()
        const start = performance.now()
        void router.push(here)
        result[kind].push((await until(drawn)) - start)
      }
      await frame()
      const start = performance.now()
      const page = document.createElement('div')
      page.style.cssText = 'position:fixed;inset:0;display:flex;gap:12px;overflow:auto;background:var(--color-background);z-index:40'
      for (const column of titles) {
        const box = page.appendChild(document.createElement('section'))
        box.style.cssText = 'width:280px;flex-shrink:0;display:flex;flex-direction:column;gap:8px'
        for (const title of column) box.appendChild(document.createElement('p')).textContent = title
      }
      pane.appendChild(page)
      result.plain.push((await until(() => true)) - start)
      page.remove()
    }
    return result`, COLUMNS, CARDS, 5)

  if (floor?.error || dragRun?.error || zoomRun?.error || laidOut?.error || loads?.error) {
    throw new Error(JSON.stringify({ floor: floor.error, drag: dragRun.error, zoom: zoomRun?.error, laidOut: laidOut?.error, loads: loads?.error }))
  }
  const line = (name, frames) => {
    if (!Array.isArray(frames)) return console.log(`${name}: no figures (${JSON.stringify(frames)?.slice(0, 300)})`)
    const p50 = pct(frames, 50)
    const p95 = pct(frames, 95)
    console.log(`${name.padEnd(34)} p50 ${ms(p50)}  p95 ${ms(p95)}  (p95 ${(p95 / pct(floor, 95)).toFixed(2)}× the floor, ${frames.length} frames)`)
  }
  line('floor: strip scrolled, no drag', floor)
  line('card dragged across the board', dragRun.frames)
  line(`zoom by Ctrl + fine wheel (ends at ${zoomed?.level})`, zoomRun)
  line('same scales laid out every step', laidOut)
  const most = Math.max(...dragRun.perFrame)
  const mean = dragRun.perFrame.reduce((a, b) => a + b, 0) / dragRun.perFrame.length
  console.log(`tallest of the first columns ${Math.round(heights.tallest)} px in a strip row of ${Math.round(heights.strip)} px (its cards scroll inside it)`)
  const named = (ids, id) => ids.map((x) => (x === id ? 'that one' : x)).join(', ') || 'none'
  console.log(`one card renamed elsewhere: card components rendered again: ${renders.cards.length} (${named(renders.cards, target.id)}); column components: ${renders.columns.length} (${named(renders.columns, target.column_id)})`)
  const median = (list) => pct(list, 50)
  const plain = median(loads.plain)
  for (const [kind, name] of [['memory', 'document in memory'], ['disk', 'store emptied, from the cache']]) {
    console.log(`board opened to painted, ${name}: median ${ms(median(loads[kind]))} (${loads[kind].map((v) => v.toFixed(0)).join(', ')}), ${(median(loads[kind]) / plain).toFixed(2)}× the plain page`)
  }
  console.log(`plain page of the same ${CARDS} titles to painted: median ${ms(plain)} (${loads.plain.map((v) => v.toFixed(0)).join(', ')})`)
  console.log(`hit tests per frame while dragging: at most ${most}, mean ${mean.toFixed(2)} (the strip scrolled to ${Math.round(dragRun.scrolled)} px)`)
} finally {
  await program.stop()
  program.home.remove()
  await service.stop()
}
