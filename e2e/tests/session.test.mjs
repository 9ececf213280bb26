// The signed-in session in the real window against the local chat service: an expired access token,
// sign-out, and messages written while the service is away. The page's session, socket and outbox
// are reached through the test build's session hooks, which call them as the screens will.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { randomBytes } from 'node:crypto'
import { freshHome, startProgram } from '../lib/program.mjs'
import { expiredCopy, serviceRequest, startService } from '../lib/chatService.mjs'
import { path, RECORD_CONSOLE, signIn, stored, waitForStep } from '../lib/signInScreen.mjs'

const SECRET = 'session-test-signing-secret'
// A small seed keeps the start quick; request lines let the test count refreshes on the service.
const SERVICE_SETTINGS = { JWT_SECRET: SECRET, SEED_MESSAGES: '20', LOG_REQUESTS: '1' }

/** Calls one session hook in the page and answers its (awaited) result. */
async function hook(session, name, ...args) {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [name, args] = arguments
     Promise.resolve()
       .then(() => window.halvorenTestSession[name](...args))
       .then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }))`,
    name,
    args,
  )
  if ('error' in result) throw new Error(`${name}: ${result.error}`)
  return result.value
}

async function waitForSocket(session, status, timeout = 10_000) {
  await session.waitFor(async () => (await hook(session, 'socketStatus')) === status, { what: `the socket ${status}`, timeout })
}

// Every frame the page hands to a socket, kept in the page for the test to read.
const RECORD_SENT_FRAMES = `
  window.__sentFrames = []
  const send = WebSocket.prototype.send
  WebSocket.prototype.send = function (data) {
    window.__sentFrames.push(data)
    return send.call(this, data)
  }`

const storage = (session) =>
  session.execute('return Object.fromEntries(Object.keys(localStorage).map((key) => [key, localStorage.getItem(key)]))')

const requestLines = (service, line) => service.output().split('\n').filter((l) => l.startsWith(line)).length

async function generalChannel(token, team) {
  const { status, body } = await serviceRequest(token, 'GET', `/teams/${team}/channels`)
  assert.equal(status, 200)
  return body.channels[0].id
}

async function withSignedIn(run) {
  const service = await startService(SERVICE_SETTINGS)
  const home = freshHome()
  const programs = []
  const start = async () => {
    const program = await startProgram({ home })
    programs.push(program)
    return program.session
  }
  const stop = async () => programs.pop()?.stop()
  try {
    const session = await start()
    const signedIn = await signIn(session, service)
    await run({ service, session, signedIn, start, stop })
  } finally {
    while (programs.length) await stop()
    home.remove()
    await service.stop()
  }
}

test('an expired access token is refreshed once for every request and the socket that need it, with no trace on the screen', async () => {
  await withSignedIn(async ({ service, session: first, signedIn, start, stop }) => {
    const expired = expiredCopy(signedIn.token, SECRET)
    assert.equal((await serviceRequest(expired, 'GET', '/teams')).status, 401, 'the service refuses the aged token')
    // The program is closed while the token runs out.
    await hook(first, 'setPref', 'token', expired)
    await stop()

    const session = await start()
    await session.execute(RECORD_CONSOLE)
    await session.waitFor(async () => (await path(session)) === '/home', { what: 'the home address' })
    await session.execute('window.__samePage = true')
    const team = signedIn.user.team_id
    const outcomes = await session.executeAsync(
      `const [team, done] = arguments
       const hooks = window.halvorenTestSession
       hooks.connectTeam(team)
       Promise.all([hooks.request('GET', '/teams'), hooks.request('GET', '/teams/' + team + '/channels'), hooks.request('GET', '/teams')]).then(done)`,
      team,
    )
    for (const outcome of outcomes) assert.equal(outcome.ok, true, JSON.stringify(outcome))
    assert.ok(outcomes[0].answer.teams.some((t) => t.id === team))
    await waitForSocket(session, 'online')

    assert.equal(requestLines(service, 'POST /auth/refresh 200'), 1, 'one refresh served every caller')
    assert.equal(requestLines(service, 'POST /auth/refresh 4'), 0, 'no refresh was refused')
    const token = await stored(session, 'token')
    assert.notEqual(token, expired)
    assert.equal((await serviceRequest(token, 'GET', '/teams')).status, 200, 'the stored token is the fresh one')
    assert.notEqual(await stored(session, 'refreshToken'), signedIn.refreshToken, 'the rotated refresh token is kept')
    assert.equal(await session.execute('return window.__samePage === true'), true, 'the page was not reloaded')
    assert.equal(await path(session), '/home')
    const lines = await session.execute('return window.__consoleLines')
    assert.ok(!lines.some((line) => line.includes(token) || line.includes(expired)), 'no token reaches the console')
  })
})

test('sign-out leaves exactly the display, language and notification choices and ends the session on the service', async () => {
  await withSignedIn(async ({ service, session, signedIn }) => {
    const { id: user, team_id: team } = signedIn.user
    const kept = {
      theme: 'light',
      message_alignment: 'bubbles',
      locale: 'km',
      preferred_language: 'zh',
      notifications_enabled: 'false',
      notificationsBlockedPrompted: 'true',
    }
    const wiped = {
      translation_enabled: 'false',
      transcription_enabled: 'false',
      sidebar_collapsed: 'true',
      notification_sound: 'chime',
      recent_emojis: '["👍"]',
      voice_playback_rate: '1.5',
      board_card_show_details: 'true',
      auto_download_mobile_data: 'true',
      cache_cap_bytes: '1048576',
      downloads_index: '{}',
      halvoren_queue_v3: '[]',
      [`halvoren_current_team:${user}`]: team,
      [`halvoren_workspaces:${user}`]: '[]',
      [`halvoren_active_channel:${team}:${user}`]: 'c1',
      [`halvoren_channels:${team}:${user}`]: '[]',
      [`halvoren_files_channel:${team}:${user}`]: 'c1',
      [`halvoren_inbox:${team}:${user}`]: '[]',
      [`halvoren_unsent_plays:${team}:${user}`]: '[]',
      [`halvoren_last_read_seq:${team}`]: '{}',
      [`halvoren_queue_v3:${team}`]: JSON.stringify([{ id: '1-a', payload: { type: 'send_message', payload: { channel_id: 'c1', content: 'unsent', temp_id: 'local-1-aaaaaa' } }, createdAt: 1 }]),
    }
    await hook(session, 'connectTeam', team)
    await waitForSocket(session, 'online')
    for (const [key, value] of Object.entries({ ...kept, ...wiped })) await hook(session, 'setPref', key, value)
    assert.equal(await hook(session, 'signOut'), '/')

    await waitForStep(session, 'Sign in')
    assert.deepEqual(await storage(session), kept)
    assert.equal(await hook(session, 'socketStatus'), 'offline')
    await session.waitFor(async () => (await serviceRequest(signedIn.token, 'GET', '/teams')).status === 401, {
      what: 'the service to end the session',
    })
    const refresh = await serviceRequest(null, 'POST', '/auth/refresh', { refresh_token: signedIn.refreshToken })
    assert.equal(refresh.status, 401, 'the refresh token is gone too')
    assert.equal(requestLines(service, 'POST /auth/logout 2'), 1, 'one sign-out reached the service')
  })
})

test('messages written while the service is stopped outlive a restart of the program and arrive once each, in order', async () => {
  await withSignedIn(async ({ service, session: first, signedIn, start, stop }) => {
    const team = signedIn.user.team_id
    const channel = await generalChannel(signedIn.token, team)
    const run = randomBytes(3).toString('hex')
    const stamp = Date.now()
    const frame = (n) => ({
      type: 'send_message',
      payload: { channel_id: channel, content: `outbox ${run} #${n}`, temp_id: `local-${stamp}-${run}${n}`, mentions: [], quote: false },
    })
    const outboxContents = async (session) => (await hook(session, 'outbox', team)).map((item) => item.payload.payload.content)

    await hook(first, 'connectTeam', team)
    await waitForSocket(first, 'online')
    assert.equal(await hook(first, 'send', frame(0)), true, 'sent at once while the socket is open')
    await first.waitFor(async () => (await outboxContents(first)).length === 0, { what: 'nothing parked' })

    await service.pause()
    await waitForSocket(first, 'connecting')
    for (const n of [1, 2, 3]) assert.equal(await hook(first, 'send', frame(n)), false, `message ${n} is parked`)
    const parked = [1, 2, 3].map((n) => frame(n).payload.content)
    await first.waitFor(async () => (await outboxContents(first)).length === 3, { what: 'three parked messages' })
    assert.deepEqual(await outboxContents(first), parked)
    await stop()

    const session = await start()
    await session.waitFor(async () => (await path(session)) === '/home', { what: 'the home address' })
    assert.deepEqual(await outboxContents(session), parked, 'the outbox outlived the restart')
    await session.execute(RECORD_SENT_FRAMES)
    await hook(session, 'connectTeam', team)
    await waitForSocket(session, 'connecting')
    await service.resume()
    // The back-off may have grown to 30 s while the service was away.
    await waitForSocket(session, 'online', 60_000)
    await session.waitFor(async () => (await outboxContents(session)).length === 0, { what: 'the outbox to empty', timeout: 20_000 })
    // The desktop program keeps the outbox in its own database, never in the web view's local storage.
    assert.equal(await stored(session, `halvoren_queue_v3:${team}`), null)
    const sent = (await session.execute('return window.__sentFrames'))
      .map((data) => JSON.parse(data))
      .filter((f) => f.type === 'send_message')
      .map((f) => f.payload.temp_id)
    assert.deepEqual(sent, [1, 2, 3].map((n) => frame(n).payload.temp_id), 'each parked message went out once, in order')

    const { status, body } = await serviceRequest(await stored(session, 'token'), 'GET', `/teams/${team}/channels/${channel}/messages?order=asc&limit=200`)
    assert.equal(status, 200)
    const ours = body.messages.filter((m) => m.content.startsWith(`outbox ${run} `)).map((m) => m.content)
    assert.deepEqual(ours, [frame(0).payload.content, ...parked], 'each message stored once, in the order written')
  })
})
