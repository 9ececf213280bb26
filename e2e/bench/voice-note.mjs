#!/usr/bin/env node
// A voice note of 60 s in the real window against the local chat service: from the press that
// stops the recording to the note shown as sent, and the share of that time taken by the native
// conversion to M4A (timed at the bridge in the same run).
// Usage: node e2e/bench/voice-note.mjs   (HALVOREN_BINARY, NOTE_SECONDS, RUNS)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')
const { startSoundServer } = await import('../lib/soundServer.mjs')

const SECONDS = Number(process.env.NOTE_SECONDS ?? 60)
const RUNS = Number(process.env.RUNS ?? 2)

const service = await startService()
const sound = await startSoundServer()
const program = await startProgram({ env: sound.env })
const session = program.session
const run = (script, ...args) => session.execute(script, ...args)
try {
  const me = await signIn(session, service)
  await session.setTimeouts({ script: (SECONDS + 120) * 1000 })
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams[0].id
  const general = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
  await session.waitFor(() => run('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
  await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
  await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
  await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="voice-record-button"]\')'), { what: 'the record button', timeout: 30_000 })
  // Every conversion's time, as the page's converter reports it on its console.
  await run(`window.__conversions = []
    window.__voiceLines = []
    const warn = console.warn.bind(console)
    console.warn = (...args) => { if (String(args[0]).startsWith('[voice]')) window.__voiceLines.push(args.map(String).join(' ')); warn(...args) }
    const info = console.info.bind(console)
    console.info = (...args) => {
      const m = typeof args[0] === 'string' && /^\\[voice\\] converted (\\d+) bytes to (\\d+) bytes of m4a in (\\d+) ms/.exec(args[0])
      if (String(args[0]).startsWith('[voice]')) window.__voiceLines.push(args.map(String).join(' '))
      if (m) window.__conversions.push({ bytes: Number(m[1]), out: Number(m[2]), ms: Number(m[3]) })
      info(...args)
    }`)

  const results = []
  for (let i = 0; i < RUNS; i++) {
    const figure = await session.executeAsync(`const [seconds, done] = arguments
      const button = () => document.querySelector('[data-testid="voice-record-button"]')
      const sent = () => document.querySelectorAll('[data-message-id]:not([data-message-id^="local-"]) [data-testid="voice-player"]').length
      const before = sent()
      const conversions = window.__conversions.length
      button().click()
      setTimeout(() => {
        const t0 = performance.now()
        button().click()
        const poll = () => {
          if (sent() > before) {
            const c = window.__conversions.slice(conversions)
            done({ total: performance.now() - t0, conversion: c.reduce((s, x) => s + x.ms, 0), wavBytes: c[0]?.bytes ?? 0, m4aBytes: c[0]?.out ?? 0 })
          } else setTimeout(poll, 5)
        }
        poll()
      }, seconds * 1000)`, SECONDS)
    results.push(figure)
    console.log(`run ${i + 1}: stop to sent ${figure.total.toFixed(0)} ms, conversion ${figure.conversion.toFixed(0)} ms of it (${figure.wavBytes} bytes of WAV in, ${figure.m4aBytes} of M4A out)`)
  }
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]
  const total = median(results.map((r) => r.total))
  const conversion = median(results.map((r) => r.conversion))
  for (const l of await run('return (window.__voiceLines ?? [])')) console.log('page:', l)
  console.log(`voice note of ${SECONDS} s: stop to sent median ${total.toFixed(0)} ms; conversion median ${conversion.toFixed(0)} ms; conversion share ${((conversion / total) * 100).toFixed(0)} %; without conversion (floor of upload and send) ${(total - conversion).toFixed(0)} ms; ratio total / floor ${(total / Math.max(1, total - conversion)).toFixed(2)}`)
} finally {
  await program.stop()
  await program.home.remove()
  await sound.stop()
  await service.stop()
}
