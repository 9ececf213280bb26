// The local message cache in the real window, through the native SQL bridge: what one run writes,
// the next run of the program reads back from the file in the configuration directory.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { freshHome, startProgram, appId } from '../lib/program.mjs'
import { cacheCall, cacheHooksReady } from '../lib/cacheHooks.mjs'

const USER = 'user-ana'
const TEAM = 'team-river'
const CHANNEL = 'chan-general'

function message(seq, fields = {}) {
  return {
    id: `msg-${seq}`,
    channel_id: CHANNEL,
    seq,
    sender_id: 'user-bo',
    sender_name: 'Bo',
    content: `message ${seq}`,
    created_at: `2026-12-01T10:${String(seq % 60).padStart(2, '0')}:00Z`,
    ...fields,
  }
}

// Text outside the basic plane, JSON fields, flags and a real number: the bridge's value typing
// and the row reader both have to carry them unchanged.
const RICH = message(57, {
  content: 'ស្វាគមន៍ 👩🏽‍💻 𝔘𝔫𝔦𝔠𝔬𝔡𝔢 "quoted" \\ 100%',
  voice_url: 'https://files.example/v.opus',
  voice_duration: 3.25,
  voice_waveform: [0, 0.5, 1],
  reactions: [{ emoji: '👍', count: 2, reacted: true, users: [{ id: USER, name: 'Ana', avatar_url: null }] }],
  mentions: [{ kind: 'user', user_id: USER, start_offset: 0, length: 4, display_name: 'Ana', is_active: true }],
  read_by: [USER],
  sender_is_active: false,
  played: true,
  file_size: 9007199254740991,
})

const WRITTEN = [
  ...Array.from({ length: 60 }, (_, i) => i + 1).filter((seq) => seq !== RICH.seq).map((seq) => message(seq)),
  RICH,
  // A thread reply is cached but never part of a channel page.
  message(61, { thread_root_id: RICH.id }),
  // A pending copy is never written.
  message(62, { status: 'pending' }),
]

const seqs = (messages) => messages.map((m) => m.seq)

async function withProgram(home, fn) {
  const p = await startProgram({ home })
  try {
    await cacheHooksReady(p.session)
    return await fn(p.session)
  } finally {
    await p.stop()
  }
}

test('messages written to the cache survive a restart of the program', async () => {
  const home = freshHome()
  try {
    const before = await withProgram(home, async (s) => {
      assert.deepEqual(await cacheCall(s, 'open', USER, TEAM), { enabled: true, wipedForIdentity: true })
      await cacheCall(s, 'write', CHANNEL, WRITTEN)
      return cacheCall(s, 'newestPage', CHANNEL)
    })
    assert.deepEqual(seqs(before.messages), Array.from({ length: 50 }, (_, i) => i + 11))
    assert.deepEqual(before.state, { oldestSeq: 1, newestSeq: 61, hasMoreHistory: true })
    const rich = before.messages.find((m) => m.id === RICH.id)
    for (const [field, value] of Object.entries(RICH)) assert.deepEqual(rich[field], value, field)
    assert.equal(rich.status, 'sent')

    const file = join(home.env.XDG_CONFIG_HOME, appId, 'halvoren_cache.db')
    assert.ok(existsSync(file), `${file} exists`)

    await withProgram(home, async (s) => {
      // Same user and service: nothing is wiped, the rows come from the file.
      assert.deepEqual(await cacheCall(s, 'open', USER, TEAM), { enabled: true, wipedForIdentity: false })
      assert.deepEqual(await cacheCall(s, 'newestPage', CHANNEL), before)
      assert.deepEqual(seqs(await cacheCall(s, 'olderPage', CHANNEL, 11)), Array.from({ length: 10 }, (_, i) => i + 1))

      // Another user on the same machine never sees them.
      await cacheCall(s, 'close')
      assert.deepEqual(await cacheCall(s, 'open', 'user-cy', TEAM), { enabled: true, wipedForIdentity: true })
      assert.deepEqual(await cacheCall(s, 'newestPage', CHANNEL), { messages: [], state: null })
    })
  } finally {
    home.remove()
  }
})
