#!/usr/bin/env node
// Switching the chat screen between two open channels of 10,000 messages each, in the real window:
// from the change of the active channel to the frame painted after the new channel's rows are laid
// out. Its floor, from the same run, is the same switch between two channels of 20 messages, beside
// the chat pane merely painted again and laid out again.
// Usage: node e2e/bench/chat-switch.mjs   (HALVOREN_BINARY, RUNS, MESSAGES)
import { resolve, join } from 'node:path'
import { runUnderOwnDisplay } from '../lib/benchDisplay.mjs'

runUnderOwnDisplay(import.meta.url)

const here = import.meta.dirname
process.env.HALVOREN_BINARY ??= resolve(join(here, '../../build/test/src/shell/halvoren'))
const { startProgram } = await import('../lib/program.mjs')
const { serviceRequest, startService } = await import('../lib/chatService.mjs')
const { signIn } = await import('../lib/signInScreen.mjs')

const RUNS = Number(process.env.RUNS ?? 20)
const MESSAGES = Number(process.env.MESSAGES ?? 10_000)
const FLOOR_MESSAGES = 20

const service = await startService({ SEED_MESSAGES: '200' })
const program = await startProgram()
const session = program.session
try {
  const me = await signIn(session, service)
  await session.setTimeouts({ script: 300_000 })
  const team = (await serviceRequest(me.token, 'GET', '/teams')).body.teams.find((t) => t.name === 'Halvoren Demo').id
  const rooms = (await serviceRequest(me.token, 'GET', `/teams/${team}/channels`)).body.channels.filter((c) => c.kind !== 'direct' && c.kind !== 'announcement')
  if (rooms.length < 4) throw new Error(`four channels needed, the team has ${rooms.length}`)
  const [big1, big2, small1, small2] = rooms.map((c) => c.id)
  await session.execute('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${big1}`)
  await session.waitFor(() => session.execute('return !!document.querySelector("[data-testid=message-scroller]")'), { what: 'the chat screen', timeout: 30_000 })

  const stats = (xs) => {
    if (!Array.isArray(xs)) throw new Error(JSON.stringify(xs))
    const s = [...xs].sort((a, b) => a - b)
    return { median: s[Math.floor(s.length / 2)], p95: s[Math.min(s.length - 1, Math.floor(s.length * 0.95))], max: s[s.length - 1] }
  }

  // In the page: each channel's state holds `count` read messages, then the active channel goes
  // back and forth; a switch counts until the frame after the new channel's newest row is laid out.
  const measure = (a, b, count, runs) =>
    session.executeAsync(`const done = arguments[arguments.length - 1]
      const [a, b, count, runs] = arguments
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia
      const chat = pinia._s.get('chat')
      const channels = pinia._s.get('channels')
      const me = chat.userId
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
      const fill = (channel) => {
        const state = chat.channelStates.get(channel) ?? (chat.mergeMessages([], channel), chat.channelStates.get(channel))
        const start = Date.now() - count * 60_000
        state.messages = Array.from({ length: count }, (_, i) => ({
          id: channel.slice(0, 8) + '-bench-' + i, channel_id: channel, seq: i + 1, sender_id: i % 3 ? 'someone-' + (i % 5) : me,
          sender_name: 'Member ' + (i % 5), content: 'Message ' + i + ' about the quarterly plan and the next steps', created_at: new Date(start + i * 60_000).toISOString(),
          status: 'sent', read_by: [me], reactions: [],
        }))
        state.loaded = true
        state.hasMoreHistory = false
        return state.messages[count - 1].id
      }
      const last = { [a]: fill(a), [b]: fill(b) }
      const painted = async (channel) => {
        for (let i = 0; i < 600; i++) {
          await frame()
          // A kept list stays in the page while hidden: the row counts once it is shown.
          const row = document.querySelector('[data-message-id="' + last[channel] + '"]')
          if (row && !row.closest('[inert]')) return true
        }
        return false
      }
      ;(async () => {
        // Both lists opened once, so the switches below are between open channels.
        for (const channel of [a, b]) { channels.activeChannelId = channel; if (!(await painted(channel))) return done('never painted ' + channel) }
        const times = []
        for (let i = 0; i < runs; i++) {
          const next = channels.activeChannelId === a ? b : a
          // A person reads before switching again: the previous switch's loads have settled.
          await new Promise((r) => setTimeout(r, 400))
          await frame(); await frame()
          const t0 = performance.now()
          channels.activeChannelId = next
          if (!(await painted(next))) return done('never painted ' + next)
          times.push(performance.now() - t0)
        }
        done(times)
      })().catch((e) => done(String(e)))`, a, b, count, runs)

  // The screen's own frame, from the same run: a change of the chat pane's colour (painted again, not
  // laid out) and of its padding (laid out again), each to the next frame.
  const bare = await session.executeAsync(`const done = arguments[arguments.length - 1]
      const runs = arguments[0]
      const view = document.querySelector('[data-testid=chat-view]')
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
      ;(async () => {
        const out = { repaint: [], relayout: [] }
        for (let i = 0; i < runs; i++) {
          for (const kind of ['repaint', 'relayout']) {
            await new Promise((r) => setTimeout(r, 200))
            await frame(); await frame()
            const t0 = performance.now()
            if (kind === 'repaint') view.style.backgroundColor = i % 2 ? '' : 'rgb(250, 250, 251)'
            else view.style.paddingLeft = i % 2 ? '' : '1px'
            await frame()
            out[kind].push(performance.now() - t0)
          }
        }
        view.style.backgroundColor = ''
        view.style.paddingLeft = ''
        done(out)
      })().catch((e) => done(String(e)))`, RUNS)
  const repaint = stats(bare.repaint)
  const relayout = stats(bare.relayout)
  const floor = stats(await measure(small1, small2, FLOOR_MESSAGES, RUNS))
  const figure = stats(await measure(big1, big2, MESSAGES, RUNS))
  console.log(
    `switch between two open channels of ${MESSAGES} messages to painted rows: median ${figure.median.toFixed(1)} ms (p95 ${figure.p95.toFixed(1)}, max ${figure.max.toFixed(1)}); ` +
      `floor (${FLOOR_MESSAGES} messages each) ${floor.median.toFixed(1)} ms (p95 ${floor.p95.toFixed(1)}); ratio ${(figure.median / floor.median).toFixed(2)}; ` +
      `the pane painted again ${repaint.median.toFixed(1)} ms (ratio ${(figure.median / repaint.median).toFixed(2)}), laid out again ${relayout.median.toFixed(1)} ms (ratio ${(figure.median / relayout.median).toFixed(2)})`,
  )
} finally {
  await program.stop()
  await service.stop()
}
