// The chat store in the real window against the local chat service, reached through the test
// build's chat hooks as the chat screen will reach it: a long channel read back across a restart
// with messages that arrived meanwhile, and a text written while the service was away.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn, stored } from '../lib/signInScreen.mjs'

const SERVICE_SETTINGS = { SEED_MESSAGES: '20' }

async function chat(session, name, ...args) {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [name, args] = arguments
     Promise.resolve()
       .then(() => window.halvorenTestChat[name](...args))
       .then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }))`,
    name,
    args,
  )
  if ('error' in result) throw new Error(`${name}: ${result.error}`)
  return result.value
}

async function hooksReady(session) {
  await session.waitFor(() => session.execute('return typeof window.halvorenTestChat === "object"'), { what: 'the chat test hooks' })
}

async function firstTeam(token) {
  const { status, body } = await serviceRequest(token, 'GET', '/teams')
  assert.equal(status, 200)
  return body.teams[0].id
}

/** Posts `count` texts as the user, a few requests at a time; each takes the channel's next seq. */
async function post(token, team, channel, from, count) {
  let next = from
  const worker = async () => {
    while (next < from + count) {
      const n = next++
      const { status } = await serviceRequest(token, 'POST', `/teams/${team}/channels/${channel}/messages`, { content: `long history ${n}` })
      assert.equal(status, 200)
    }
  }
  await Promise.all(Array.from({ length: 12 }, worker))
}

/** The channel's messages as the service holds them, oldest first (thread replies are not part of it). */
async function serviceHistory(token, team, channel) {
  const all = []
  let before
  for (;;) {
    const query = before === undefined ? 'limit=200' : `limit=200&before_seq=${before}`
    const { body } = await serviceRequest(token, 'GET', `/teams/${team}/channels/${channel}/messages?${query}`)
    all.push(...body.messages)
    if (!body.has_more || body.messages.length === 0) break
    before = body.messages[body.messages.length - 1].seq
  }
  return all.filter((m) => !m.thread_root_id).reverse()
}

test('a long channel read back after 150 messages arrived while the program was closed has no hole and no duplicate', async () => {
  const service = await startService(SERVICE_SETTINGS)
  const home = freshHome()
  let program
  try {
    program = await startProgram({ home })
    const { token } = await signIn(program.session, service)
    const team = await firstTeam(token)
    const created = await serviceRequest(token, 'POST', `/teams/${team}/channels`, { name: 'long-history' })
    assert.equal(created.status, 200)
    const channel = created.body.channel.id
    // Written while the program is closed: a signed-in window would take them live from the socket.
    await program.stop()
    await post(token, team, channel, 1, 5000)
    program = await startProgram({ home })
    await hooksReady(program.session)
    await program.session.waitFor(async () => (await stored(program.session, 'token')) !== null, { what: 'the stored session' })
    await chat(program.session, 'start', team, channel)
    // The newest page and enough older ones that the cache holds its full 500.
    for (let i = 0; i < 12; i++) await chat(program.session, 'loadHistory', channel)
    const before = await chat(program.session, 'messages', channel)
    assert.equal(before.length, 600)
    await program.stop()
    program = null

    await post(token, team, channel, 5001, 150)
    program = await startProgram({ home })
    await hooksReady(program.session)
    await program.session.waitFor(async () => (await stored(program.session, 'token')) !== null, { what: 'the stored session' })
    await chat(program.session, 'start', team, channel)
    await chat(program.session, 'loadHistory', channel)
    const reopened = await chat(program.session, 'state', channel)
    const lastCached = before[before.length - 1].seq
    assert.deepEqual(reopened.gap, { afterSeq: lastCached, beforeSeq: lastCached + 101 }, 'the stretch nobody fetched is a gap, not a silent hole')

    await chat(program.session, 'readAll', channel)
    const held = await chat(program.session, 'messages', channel)
    const truth = await serviceHistory(token, team, channel)
    assert.equal(truth.length, 5150 + truth.filter((m) => m.kind && m.kind !== 'user').length)
    assert.equal(new Set(held.map((m) => m.id)).size, held.length, 'no message twice')
    assert.deepEqual(held.map((m) => m.id), truth.map((m) => m.id), 'every message, in order')
    assert.ok(held.every((m) => m.status === 'sent'))
  } finally {
    await program?.stop()
    home.remove()
    await service.stop()
  }
})

test('a text written while the service is stopped arrives exactly once after it returns', async () => {
  const service = await startService(SERVICE_SETTINGS)
  const home = freshHome()
  const program = await startProgram({ home })
  try {
    const { token } = await signIn(program.session, service)
    const team = await firstTeam(token)
    const { body } = await serviceRequest(token, 'GET', `/teams/${team}/channels`)
    const channel = body.channels[0].id
    await hooksReady(program.session)
    await chat(program.session, 'start', team, channel)
    await chat(program.session, 'loadHistory', channel)
    const socketIs = (status) => program.session.execute('return window.halvorenTestSession.socketStatus() === arguments[0]', status)
    await program.session.waitFor(() => socketIs('online'), { what: 'the socket online', timeout: 15_000 })

    await service.pause()
    await program.session.waitFor(async () => !(await socketIs('online')), { what: 'the socket down', timeout: 15_000 })
    const text = `written while away ${Date.now()}`
    const localId = await chat(program.session, 'sendText', text)
    assert.match(localId, /^local-\d+-[0-9a-z]{6}$/)
    const pending = (await chat(program.session, 'messages', channel)).filter((m) => m.content === text)
    assert.deepEqual(pending.map((m) => [m.id, m.status]), [[localId, 'pending']])

    await service.resume()
    await program.session.waitFor(
      async () => (await chat(program.session, 'messages', channel)).some((m) => m.content === text && m.status === 'sent'),
      { what: 'the text confirmed', timeout: 60_000 },
    )
    // Give a second flush or catch-up the chance to double it.
    await new Promise((r) => setTimeout(r, 2000))
    await chat(program.session, 'syncMissed')
    const shown = (await chat(program.session, 'messages', channel)).filter((m) => m.content === text)
    assert.equal(shown.length, 1)
    assert.equal(shown[0].status, 'sent')
    const onService = (await serviceHistory(token, team, channel)).filter((m) => m.content === text)
    assert.equal(onService.length, 1)
    assert.equal(shown[0].id, onService[0].id)
  } finally {
    await program.stop()
    home.remove()
    await service.stop()
  }
})
