// The first voice note after start-up, in the real window with a microphone that hears a tone: a
// three-second hold gives a note as long as a later one's, not one that lost its first seconds while
// the capture devices were set up, and both as long as the hold: the sound still on its way at the
// release is kept. Lengths are read from the stored M4A's own header.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { startProgram } from '../lib/program.mjs'
import { heldPress } from '../lib/webdriver.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { RECORD_CONSOLE, signIn } from '../lib/signInScreen.mjs'
import { startSoundServer } from '../lib/soundServer.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'

const DARA = '+85512000002'
const HOLD_MS = 3000

/** Seconds of an MP4 file: the movie header's duration over its time scale. */
function mp4Seconds(bytes) {
  const at = bytes.indexOf('mvhd', 0, 'latin1')
  assert.ok(at > 0, 'a movie header')
  const version = bytes[at + 4]
  const scale = bytes.readUInt32BE(at + (version === 1 ? 24 : 16))
  const duration = version === 1 ? Number(bytes.readBigUInt64BE(at + 28)) : bytes.readUInt32BE(at + 20)
  return duration / scale
}

test('the first voice note after start-up is as whole as a later one', async () => {
  const service = await startService()
  const sound = await startSoundServer()
  let program
  let dara
  try {
    program = await startProgram({ env: sound.env })
    const { session } = program
    const run = (script, ...args) => session.execute(script, ...args)
    const { token, user } = await signIn(session, service)
    const team = (await serviceRequest(token, 'GET', '/teams')).body.teams[0].id
    const general = (await serviceRequest(token, 'GET', `/teams/${team}/channels`)).body.channels.find((c) => c.name === 'general').id
    dara = await openTeamSocket(service, (await signInMember(service, DARA)).token, team)
    await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'general', timeout: 20_000 })
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="voice-record-button"]\')'), { what: 'the record button' })
    const button = await run(`const r = document.querySelector('[data-testid="voice-record-button"]').getBoundingClientRect()
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`)
    await run(RECORD_CONSOLE)

    // The first note after start-up, then a second one as the floor: the device is set up by then.
    const seconds = []
    for (let n = 0; n < 2; n++) {
      const before = dara.frames.length
      await session.actions(heldPress(button.x, button.y, HOLD_MS))
      const note = await session
        .waitFor(() => dara.frames.slice(before).find((f) => f.type === 'new_message' && f.payload.voice_url && f.payload.sender_id === user.id)?.payload, { what: `note ${n + 1}`, timeout: 30_000 })
        .catch(async (error) => {
          throw new Error(`${error.message}\npage: ${(await run('return window.__consoleLines.join("\\n")')).slice(-3000)}`)
        })
      assert.equal(note.voice_duration, HOLD_MS / 1000, `note ${n + 1} is sent as long as the hold`)
      seconds.push(mp4Seconds(Buffer.from(await (await fetch(note.voice_url)).arrayBuffer())))
    }
    const [first, second] = seconds
    console.log(await run('return window.__consoleLines.filter((l) => l.includes("[voice]")).join("\\n")'))
    console.log(`hold ${HOLD_MS / 1000} s: first note ${first.toFixed(2)} s, second ${second.toFixed(2)} s (ratio ${(first / second).toFixed(2)})`)
    assert.ok(Math.abs(first - second) <= 0.2, `the first note (${first.toFixed(2)} s) is as whole as the second (${second.toFixed(2)} s)`)
    for (const [n, length] of seconds.entries()) assert.ok(Math.abs(length - HOLD_MS / 1000) <= 0.2, `note ${n + 1} (${length.toFixed(2)} s) is as long as the hold`)
  } finally {
    dara?.close()
    await program?.stop()
    program?.home.remove()
    await sound.stop()
    await service.stop()
  }
})
