// Voice notes in the real window, with a private sound server whose microphone plays a tone: a
// two-second note held on the record button is converted, uploaded and sent, and the other member
// receives it with its length and waveform; their play mark reaches the sender, and a note they
// send is played in the window, whose play mark reaches them.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { startProgram } from '../lib/program.mjs'
import { heldPress } from '../lib/webdriver.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { RECORD_CONSOLE, signIn } from '../lib/signInScreen.mjs'
import { startSoundServer } from '../lib/soundServer.mjs'
import { openTeamSocket, signInMember } from '../lib/teamMember.mjs'

const ARTIFACTS = resolve(process.env.HALVOREN_ARTIFACTS ?? join(import.meta.dirname, '../artifacts'), 'voice-notes')
const DARA = '+85512000002'

/** The top-level boxes of an MP4 file, in order. */
function boxes(bytes) {
  const found = []
  for (let at = 0; at + 8 <= bytes.length; ) {
    const size = bytes.readUInt32BE(at)
    found.push(bytes.toString('latin1', at + 4, at + 8))
    if (size < 8) break
    at += size
  }
  return found
}


test('a held voice note is converted, uploaded and sent; play marks travel both ways', async () => {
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
    const daraAuth = await signInMember(service, DARA)
    dara = await openTeamSocket(service, daraAuth.token, team)

    await session.waitFor(() => run('return typeof window.halvorenTestChat === "object"'), { what: 'the chat hooks' })
    await session.executeAsync('const done = arguments[arguments.length - 1]; window.halvorenTestChat.start(arguments[0], arguments[1]).then(() => done(true))', team, general)
    await run('history.pushState({}, "", arguments[0]); dispatchEvent(new PopStateEvent("popstate"))', `/chats/${general}`)
    await session.waitFor(() => run('return document.querySelector(\'[data-testid="chat-header-heading"]\')?.textContent.trim() === "general"'), { what: 'the general channel', timeout: 20_000 })
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="voice-record-button"]\')'), { what: 'the record button' })
    const button = await run(`const r = document.querySelector('[data-testid="voice-record-button"]').getBoundingClientRect()
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) }`)

    await run(RECORD_CONSOLE)
    // Slide up to lock: the release does not send; the overlay waits for send or cancel.
    await session.actions(heldPress(button.x, button.y, 400, [[0, -30], [0, -75]]))
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="voice-send"]\')'), { what: 'the locked recording' })
    mkdirSync(ARTIFACTS, { recursive: true })
    for (const theme of ['light', 'dark']) {
      await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
      await new Promise((r) => setTimeout(r, 500))
      writeFileSync(join(ARTIFACTS, `recorder-${theme}.png`), await session.screenshot())
    }
    await run('document.documentElement.setAttribute("data-theme", "light")')
    await session.click(await session.find('[data-testid="voice-cancel"]'))
    await session.waitFor(() => run('return !document.querySelector(\'[data-testid="voice-overlay"]\')'), { what: 'the overlay gone' })
    await new Promise((r) => setTimeout(r, 1000))
    assert.equal(dara.frames.some((f) => f.type === 'new_message'), false, 'a cancelled note is not sent')

    // Hold for two seconds and release: the note goes out.
    await session.actions(heldPress(button.x, button.y, 2200))
    const received = await session
      .waitFor(() => dara.frames.find((f) => f.type === 'new_message' && f.payload.voice_url && f.payload.sender_id === user.id)?.payload, {
        what: 'the voice note at the other member',
        timeout: 30_000,
      })
      .catch(async (error) => {
        throw new Error(`${error.message}\npage: ${(await run('return window.__consoleLines.join("\\n")')).slice(-3000)}`)
      })
    assert.equal(received.voice_duration, 2)
    // One bar per 100 ms sample up to 60 bars: a two-second note has about 20.
    assert.ok(received.voice_waveform.length >= 10 && received.voice_waveform.length <= 60, `${received.voice_waveform.length} bars`)
    assert.ok(received.voice_waveform.every((v) => Number.isFinite(v) && v >= 0 && v <= 1), 'bars between 0 and 1')
    // The microphone hears a steady tone: scaled to the loudest bar, the top is 1 and, past the
    // device's first few hundred milliseconds, the bars stay high.
    const bars = received.voice_waveform
    assert.equal(Math.max(...bars), 1, String(bars))
    assert.ok(bars.filter((v) => v >= 0.5).length >= bars.length / 2, `mostly loud bars: ${bars}`)
    // The stored audio is the converted M4A: AAC, its index before the data, not the recorder's fragments.
    const audio = Buffer.from(await (await fetch(received.voice_url)).arrayBuffer())
    const top = boxes(audio)
    assert.ok(top[0] === 'ftyp' && top.includes('moov') && top.indexOf('moov') < top.indexOf('mdat') && !top.includes('moof'), top.join(','))
    assert.ok(audio.includes('mp4a', 0, 'latin1'), 'AAC audio')
    const own = received.id
    await session.waitFor(() => run('return !!document.querySelector(`[data-message-id="${arguments[0]}"] [data-testid="voice-player"]`)', own), { what: 'the sent note with its player' })
    assert.equal(await run('return !!document.querySelector(`[data-message-id="${arguments[0]}"] [data-testid="voice-unplayed"]`)', own), true)

    // Dara plays it: the sender's unplayed dot goes.
    assert.equal((await serviceRequest(daraAuth.token, 'POST', `/teams/${team}/channels/${general}/messages/${own}/played`)).status < 300, true)
    await session.waitFor(() => run('return !document.querySelector(`[data-message-id="${arguments[0]}"] [data-testid="voice-unplayed"]`)', own), { what: 'the play mark at the sender' })

    // Dara sends a note back; the window plays it and its mark reaches Dara.
    dara.send({ type: 'send_message', payload: { channel_id: general, content: '', voice_url: received.voice_url, voice_duration: 2, voice_waveform: received.voice_waveform, temp_id: 'dara-1' } })
    const back = await session.waitFor(() => dara.frames.find((f) => f.type === 'new_message' && f.payload.temp_id === 'dara-1')?.payload, { what: 'the note from Dara' })
    const row = `[data-message-id="${back.id}"]`
    await session.waitFor(() => run('return !!document.querySelector(arguments[0] + \' [data-testid="voice-unplayed"]\')', row), { what: 'Dara’s unplayed note in the window' })
    // As a person would: bring the row clear of the composer laid over the list's end.
    await run('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })', `${row} [data-testid="voice-play"]`)
    await session.click(await session.find(`${row} [data-testid="voice-play"]`))
    await session.waitFor(() => dara.frames.find((f) => f.type === 'voice_heard' && f.payload.message_id === back.id), { what: 'the play mark at Dara', timeout: 15_000 })
    await session.waitFor(() => run('return !!document.querySelector(\'[data-testid="audio-player-bar"]\')'), { what: 'the player bar' })
    await session.waitFor(() => run('return !document.querySelector(arguments[0] + \' [data-testid="voice-unplayed"]\')', row), { what: 'the note marked played' })
    const playerError = await run('return document.querySelector(arguments[0] + \' [data-testid="voice-error"]\')?.textContent ?? ""', row)
    assert.equal(playerError, '', 'the note plays')

    mkdirSync(ARTIFACTS, { recursive: true })
    for (const theme of ['light', 'dark']) {
      await run('document.documentElement.setAttribute("data-theme", arguments[0])', theme)
      await new Promise((r) => setTimeout(r, 500))
      writeFileSync(join(ARTIFACTS, `player-${theme}.png`), await session.screenshot())
    }
    await session.click(await session.find('[data-testid="audio-bar-stop"]'))

    // A press too short to be a note says so and sends nothing.
    const before = dara.frames.filter((f) => f.type === 'new_message').length
    await session.actions(heldPress(button.x, button.y, 150))
    await session.waitFor(() => run('return document.body.textContent.includes("Hold to record a voice message")'), { what: 'the too-short text' })
    assert.equal(dara.frames.filter((f) => f.type === 'new_message').length, before)

    // With the service gone, a finished note is kept as a failed message; once back, a retry sends it.
    const connection = () => run('return document.querySelector("#app").__vue_app__.config.globalProperties.$pinia._s.get("chat").connection')
    await service.pause()
    await session.waitFor(async () => (await connection()) !== 'online', { what: 'the socket closed', timeout: 20_000 })
    await session.actions(heldPress(button.x, button.y, 1500))
    await session.waitFor(() => run('return document.body.textContent.includes("You are offline. Voice messages cannot be queued.")'), { what: 'the offline text' })
    const failed = await session.waitFor(
      () => run('const row = document.querySelector(\'[data-testid="message-row"][data-message-id^="local-"]:has([data-testid="voice-discard"])\'); return row?.dataset.messageId'),
      { what: 'the failed voice note with its discard button' },
    )
    assert.equal(await run('return document.querySelector(`[data-message-id="${arguments[0]}"] [data-testid="retry"]`).textContent.trim()', failed), 'Retry upload')
    await service.resume()
    await session.waitFor(async () => (await connection()) === 'online', { what: 'the socket back', timeout: 30_000 })
    dara.close()
    dara = await openTeamSocket(service, daraAuth.token, team)
    await session.click(await session.find(`[data-message-id="${failed}"] [data-testid="retry"]`))
    const retried = await session
      .waitFor(() => dara.frames.find((f) => f.type === 'new_message' && f.payload.voice_url && f.payload.sender_id === user.id)?.payload, {
        what: 'the kept note at the other member',
        timeout: 20_000,
      })
      .catch(async (error) => {
        throw new Error(`${error.message}\npage: ${(await run('return window.__consoleLines.join("\\n")')).slice(-3000)}`)
      })
    assert.ok(retried.voice_duration >= 1 && retried.voice_duration <= 2, String(retried.voice_duration))
    assert.equal(Math.max(...retried.voice_waveform), 1, `the kept note keeps its waveform: ${retried.voice_waveform}`)
  } finally {
    dara?.close()
    await program?.stop?.()
    await program?.home.remove()
    await sound.stop()
    await service.stop()
  }
})
