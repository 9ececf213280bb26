// The team stores in the real window against the local chat service: a user of two teams switches,
// and nothing of the other team stays in the stores, the socket and the cache follow. No screen
// shows these stores yet, so the test build's team hooks drive them as the app root will.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { freshHome, startProgram } from '../lib/program.mjs'
import { serviceRequest, startService } from '../lib/chatService.mjs'
import { signIn } from '../lib/signInScreen.mjs'
import { cacheCall } from '../lib/cacheHooks.mjs'

async function hook(session, name, ...args) {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1]
     const [name, args] = arguments
     Promise.resolve()
       .then(() => window.halvorenTestTeams[name](...args))
       .then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }))`,
    name,
    args,
  )
  if ('error' in result) throw new Error(`${name}: ${result.error}`)
  return result.value
}

async function teamView(token, team) {
  const get = async (path) => (await serviceRequest(token, 'GET', `/teams/${team}${path}`)).body
  const [rooms, dms, roster, presence] = await Promise.all([get('/channels'), get('/dms'), get('/roster'), get('/presence')])
  return {
    channels: new Set([...rooms.channels, ...dms.channels].map((c) => c.id)),
    people: new Set(roster.members.map((m) => m.id)),
    online: presence.online,
  }
}

/** Everything of `snap` that belongs to `team` as the service sees it; the rest is listed as strays. */
function strays(snap, view) {
  return {
    channels: snap.channels.filter((c) => !view.channels.has(c.id)).map((c) => c.name || c.id),
    counted: snap.countedChannels.filter((id) => !view.channels.has(id)),
    inbox: snap.inboxChannels.filter((id) => !view.channels.has(id)),
    members: [...snap.members, ...snap.roster].filter((id) => !view.people.has(id)),
  }
}

const NONE = { channels: [], counted: [], inbox: [], members: [] }

test('switching between two teams leaves nothing of the other team in the stores; the socket and the cache follow', async () => {
  const service = await startService({ SEED_MESSAGES: '300' })
  const home = freshHome()
  const program = await startProgram({ home })
  try {
    const { session } = program
    const { token, user } = await signIn(session, service)
    const teams = (await serviceRequest(token, 'GET', '/teams')).body.teams
    assert.equal(teams.length, 2, 'the demo owner belongs to two teams')
    const [first, second] = teams.map((t) => t.id)
    const views = { [first]: await teamView(token, first), [second]: await teamView(token, second) }

    const loaded = await hook(session, 'loadCurrentTeam')
    assert.equal(loaded.currentId, first)
    assert.deepEqual(loaded.teams, [first, second])
    assert.ok(loaded.channels.length >= 5, 'the first team shows its channels')
    assert.deepEqual(strays(loaded, views[first]), NONE)
    assert.ok(loaded.totalUnread >= 0 && loaded.countedChannels.length > 0, 'the first team has unread counts')

    const waitOnline = async (team) => {
      await session.waitFor(async () => (await hook(session, 'snapshot')).socketStatus === 'online', { what: 'the socket online', timeout: 15_000 })
      await session.waitFor(async () => (await teamView(token, team)).online.includes(user.id), { what: `the user online in ${team}`, timeout: 15_000 })
    }
    await waitOnline(first)

    // Switched while every load of the first team is still on its way.
    const switched = await hook(session, 'switchTeamDuringLoad', second)
    assert.equal(switched.currentId, second)
    assert.deepEqual(strays(switched, views[second]), NONE)
    assert.ok(switched.channels.length > 0, 'the second team shows its own channels')
    assert.equal(switched.cacheTeam, second)
    // A message the chat store would keep now lands among the second team's rows.
    const room = switched.channels[0].id
    const mention = [{ kind: 'user', user_id: user.id, start_offset: 0, length: 3, display_name: 'Me' }]
    await cacheCall(session, 'write', room, [
      { id: 'cached-1', channel_id: room, seq: 1, sender_id: 'x', sender_name: 'X', content: '@Me', created_at: '2026-12-01T10:00:00Z', mentions: mention },
    ])
    assert.deepEqual([await cacheCall(session, 'search', second, user.id), await cacheCall(session, 'search', first, user.id)], [1, 0])
    await waitOnline(second)
    await session.waitFor(async () => !(await teamView(token, first)).online.includes(user.id), { what: 'the user gone from the first team', timeout: 15_000 })

    const back = await hook(session, 'switchTeam', first)
    assert.deepEqual(strays(back, views[first]), NONE)
    assert.deepEqual([back.currentId, back.cacheTeam], [first, first])
    assert.equal(back.channels.length, loaded.channels.length)
    assert.equal(await session.execute(`return localStorage.getItem('halvoren_current_team:' + arguments[0])`, user.id), first)
  } finally {
    await program.stop()
    home.remove()
    await service.stop()
  }
})
