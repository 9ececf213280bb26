#!/usr/bin/env node
// The members screen with a roster of 5,000, painted and filtered per keystroke in the real window,
// each figure beside its floor from the same run: a plain list of the same rows (name and phone in a
// row of the same height) built and filtered by hand in the same page.
// Usage: node e2e/bench/members-roster.mjs   (HALVOREN_BINARY, RUNS)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const RUNS = Number(process.env.RUNS ?? 11)
const MEMBERS = 5000

const service = await startService()
const program = await startProgram()
const session = program.session
try {
  await signIn(session, service)
  await session.setTimeouts({ script: 600_000 })
  await session.execute('location.assign("/settings/members")')
  await session.waitFor(async () => (await session.execute('return document.querySelectorAll("[data-member]").length')) > 0, { what: 'the members screen', timeout: 60_000 })

  const stats = (xs) => {
    if (!Array.isArray(xs)) throw new Error(JSON.stringify(xs))
    const s = [...xs].sort((a, b) => a - b)
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))] }
  }
  const line = (what, figure, floor) =>
    console.log(`${what}: median ${figure.median.toFixed(1)} ms (p95 ${figure.p95.toFixed(1)}); plain list ${floor.median.toFixed(1)} ms; ratio ${(figure.median / floor.median).toFixed(2)}`)

  // Both sides in one page script: the roster goes into the members store (the screen renders it), the
  // plain list is the same rows as bare elements; the time runs until the frame after the change.
  const typed = ['s', 'so', 'sok', 'sokh', 'sokha', 'sokha 4', 'sokha 49', 'sokha 4', 'sokha', 'sok', 's', '']
  const figures = await session.executeAsync(`const done = arguments[arguments.length - 1]
    const [count, runs, typed] = [arguments[0], arguments[1], arguments[2]]
    const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
    const store = pinia._s.get('members')
    const kept = store.members
    const roles = ['member', 'member', 'member', 'admin']
    const roster = Array.from({ length: count }, (_, i) => ({ id: 'bench-' + i, display_name: (i % 3 ? 'Dara ' : 'Sokha ') + i, phone: '+855120' + String(i).padStart(5, '0'), avatar_url: null, role: roles[i % 4], is_active: true }))
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
    const settled = async () => { await frame(); await new Promise((r) => setTimeout(r, 0)) }
    const plain = document.createElement('ul')
    plain.style.cssText = 'position:fixed;inset:0;overflow:auto;background:var(--color-background,#fff);z-index:100;margin:0;padding:0'
    const paintPlain = (rows) => {
      plain.replaceChildren(...rows.map((m) => {
        const li = document.createElement('li')
        li.style.cssText = 'height:64px;display:flex;flex-direction:column;justify-content:center;padding:0 16px'
        li.textContent = m.display_name + ' · ' + m.phone
        return li
      }))
    }
    const filterPlain = (q) => {
      const query = q.trim().toLowerCase()
      return query ? roster.filter((m) => m.display_name.toLowerCase().includes(query) || m.phone.includes(query)) : roster
    }
    ;(async () => {
      const out = { paint: [], plainPaint: [], keys: [], plainKeys: [] }
      for (let i = 0; i < runs; i++) {
        store.members = []
        await frame(); await frame()
        let t0 = performance.now()
        store.members = roster
        await settled()
        out.paint.push(performance.now() - t0)
        document.body.append(plain)
        plain.replaceChildren()
        await frame(); await frame()
        t0 = performance.now()
        paintPlain(roster)
        await settled()
        out.plainPaint.push(performance.now() - t0)
        plain.remove()
      }
      const field = document.querySelector('[data-testid=members-search] input')
      for (const value of typed) {
        await frame()
        const t0 = performance.now()
        field.value = value
        field.dispatchEvent(new Event('input'))
        await settled()
        out.keys.push(performance.now() - t0)
      }
      document.body.append(plain)
      paintPlain(roster)
      for (const value of typed) {
        await frame()
        const t0 = performance.now()
        paintPlain(filterPlain(value))
        await settled()
        out.plainKeys.push(performance.now() - t0)
      }
      plain.remove()
      store.members = kept
      done(out)
    })().catch((e) => done({ error: String(e && e.stack || e) }))`, MEMBERS, RUNS, typed)
  if (figures.error) throw new Error(figures.error)
  line(`members screen paint, ${MEMBERS} members`, stats(figures.paint), stats(figures.plainPaint))
  line(`members search keystroke over ${MEMBERS} (input to next frame)`, stats(figures.keys), stats(figures.plainKeys))
} finally {
  await program.stop()
  program.home.remove()
  await service.stop()
}
