#!/usr/bin/env node
// The message menu in the real window: from the right-click on a message to the frame that shows
// the menu, beside an idle frame measured the same way in the same run.
// Usage: node e2e/bench/message-menu.mjs   (HALVOREN_BINARY, RUNS)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const RUNS = Number(process.env.RUNS ?? 40)

const service = await startService()
const program = await startProgram()
const session = program.session
try {
  const { token } = await signIn(session, service)
  await session.setTimeouts({ script: 300_000 })
  const team = (await serviceRequest(token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await session.waitFor(() => session.execute('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await session.execute('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await session.waitFor(() => session.execute('return document.querySelectorAll(\'[data-testid="message-bubble"]\').length > 3'), { what: 'the messages', timeout: 20_000 })

  const stats = (xs) => {
    if (!Array.isArray(xs)) throw new Error(JSON.stringify(xs))
    const s = [...xs].sort((a, b) => a - b)
    return { p50: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], max: s[s.length - 1] }
  }
  // Both timings run to the same point: the frame after the change, then the task after it.
  const times = await session.executeAsync(`const done = arguments[arguments.length - 1]
    const runs = arguments[0]
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
    const painted = async () => { await frame(); await new Promise((r) => setTimeout(r, 0)) }
    const bubbles = [...document.querySelectorAll('[data-testid="message-bubble"]')].slice(-4)
    ;(async () => {
      const idle = [], menu = [], script = []
      for (let i = 0; i < runs; i++) {
        await frame(); await frame()
        let t0 = performance.now()
        await painted()
        idle.push(performance.now() - t0)

        const bubble = bubbles[i % bubbles.length]
        const r = bubble.getBoundingClientRect()
        await frame()
        t0 = performance.now()
        bubble.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 10, clientY: r.top + 10, button: 2, detail: 1 }))
        await new Promise((r) => setTimeout(r, 0))
        script.push(performance.now() - t0)
        await painted()
        if (!document.querySelector('[data-testid="message-menu"] [role="menu"]')) throw new Error('no menu after the frame')
        menu.push(performance.now() - t0)
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
        while (document.querySelector('[data-testid="message-menu"]')) await frame()
      }
      done({ idle, menu, script })
    })().catch((e) => done({ error: String(e && e.stack || e) }))`, RUNS)
  if (times.error) throw new Error(times.error)
  const menu = stats(times.menu)
  const idle = stats(times.idle)
  console.log(`message menu, right-click to painted (${RUNS} runs): p50 ${menu.p50.toFixed(1)} ms, p95 ${menu.p95.toFixed(1)} ms, max ${menu.max.toFixed(1)} ms`)
  const script = stats(times.script)
  console.log(`of which the page's own work (event to the next task): p50 ${script.p50.toFixed(1)} ms, p95 ${script.p95.toFixed(1)} ms`)
  console.log(`idle frame floor: p50 ${idle.p50.toFixed(1)} ms, p95 ${idle.p95.toFixed(1)} ms`)
  console.log(`ratio to the floor: p50 ${(menu.p50 / idle.p50).toFixed(2)}, p95 ${(menu.p95 / idle.p95).toFixed(2)}`)
} finally {
  await program.stop()
  await service.stop()
}
