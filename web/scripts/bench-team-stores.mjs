// Times the team stores on a large team: applying a 2,000-channel list and a 5,000-member list
// (request answer to derived lists), the direct list that follows the channel list, and 1,000
// presence frames. Prints each figure with its floor: taking the same answer, parsing and copying
// it once (and writing it, for the channels), which any store must do at least.
// Run: node scripts/bench-team-stores.mjs   (aims: 50 ms, 50 ms and 20 ms)
import { importWebSource } from './importWebSource.mjs'

const CHANNELS = 2000
const MEMBERS = 5000
const PRESENCE_FRAMES = 1000

// The web view's storage, in memory: the stores write their lists through it.
const storage = new Map()
globalThis.localStorage = {
  getItem: (key) => storage.get(key) ?? null,
  setItem: (key, value) => storage.set(key, String(value)),
  removeItem: (key) => storage.delete(key),
  clear: () => storage.clear(),
}

const s = await importWebSource(`export { createPinia, setActivePinia } from 'pinia'
      export { useAuthStore } from './src/stores/auth'
      export { useWorkspacesStore } from './src/stores/workspaces'
      export { useChannelsStore } from './src/stores/channels'
      export { useUnreadStore } from './src/stores/unread'
      export { useMembersStore } from './src/stores/members'
      export { usePresenceStore } from './src/stores/presence'`, { MODE: 'production' })

const TEAM = 't1'
const iso = (n) => new Date(Date.UTC(2026, 0, 1) + n * 60_000).toISOString()
const rooms = Array.from({ length: CHANNELS }, (_, i) => ({
  id: `c${i}`, team_id: TEAM, name: `room ${(i * 7919) % CHANNELS}`, description: null, kind: i % 50 === 0 ? 'announcement' : 'standard',
  created_by: 'u0', created_at: iso(i), is_default: i === 0, is_archived: i % 97 === 0, is_member: i % 3 !== 0, member_count: 40,
  role: 'member', last_message_seq: 100 + i, last_read_seq: 90 + i, unread_mentions: i % 11 === 0 ? 2 : 0,
  pinned_at: i % 40 === 0 ? iso(i) : null, pin_position: i % 80 === 0 ? i : null, hidden_at: null, notify_level: 'all',
  auto_delete_secs: null,
  last_message: { id: `m${i}`, seq: 100 + i, created_at: iso(i), sender_id: 'u1', sender_name: 'Someone', content: 'Hello there',
    voice_url: null, file_url: null, file_name: null, file_mime_type: null, kind: 'user', event_user_name: null, call: null, is_read: false },
}))
const roles = ['owner', 'admin', 'member', 'member', 'member']
const members = Array.from({ length: MEMBERS }, (_, i) => ({
  id: `u${i}`, display_name: `Person ${(i * 7907) % MEMBERS}`, real_name: null, phone: `+8551${String(i).padStart(7, '0')}`,
  avatar_url: null, role: i === 0 ? 'owner' : roles[1 + (i % 4)], nickname: `Person ${i}`, is_active: true,
}))
const answers = {
  [`/teams/${TEAM}/channels`]: JSON.stringify({ channels: rooms }),
  [`/teams/${TEAM}/dms`]: JSON.stringify({ channels: [] }),
  [`/teams/${TEAM}/members`]: JSON.stringify({ members }),
}
// The direct list is its own request: it answers when the bench lets it, so each answer is timed apart.
let releaseDirects = () => undefined
globalThis.fetch = async (url) => {
  const path = new URL(url).pathname
  if (path.endsWith('/dms')) await new Promise((resolve) => (releaseDirects = resolve))
  return new Response(answers[path] ?? '{}', { status: 200, headers: { 'Content-Type': 'application/json' } })
}

function fresh() {
  s.setActivePinia(s.createPinia())
  storage.clear()
  s.useAuthStore().user = { id: 'me' }
  const workspaces = s.useWorkspacesStore()
  workspaces.list = [{ id: TEAM, name: 'Team', role: 'member', nickname: 'Me' }]
  workspaces.currentId = TEAM
}

/** Median milliseconds of `fn` over `runs` runs, after warm-up runs; `timesItself`: fn answers its own figure. */
async function time(fn, runs = 15, timesItself = false) {
  for (let i = 0; i < 3; i++) await fn()
  const samples = []
  for (let i = 0; i < runs; i++) {
    const start = process.hrtime.bigint()
    const own = await fn()
    samples.push(timesItself ? own : Number(process.hrtime.bigint() - start) / 1e6)
  }
  samples.sort((a, b) => a - b)
  return samples[Math.floor(samples.length / 2)]
}

const readLists = (channels) =>
  // What the list screens read at once.
  void [channels.switchable.length, channels.pinned.length, channels.archived.length, channels.directs.length, s.useUnreadStore().tabBadges]
const channelList = await time(async () => {
  fresh()
  const channels = s.useChannelsStore()
  const start = process.hrtime.bigint()
  await channels.loadChannels(TEAM)
  readLists(channels)
  const took = Number(process.hrtime.bigint() - start) / 1e6
  releaseDirects()
  await channels.ensureDirects(TEAM)
  return took
}, 15, true)
const directList = await time(async () => {
  fresh()
  const channels = s.useChannelsStore()
  await channels.loadChannels(TEAM)
  readLists(channels)
  const start = process.hrtime.bigint()
  releaseDirects()
  await channels.ensureDirects(TEAM)
  readLists(channels)
  return Number(process.hrtime.bigint() - start) / 1e6
}, 15, true)
const channelFloor = await time(async () => {
  const parsed = JSON.parse(await (await fetch(`http://x/teams/${TEAM}/channels`)).text())
  JSON.stringify(parsed.channels.map((c) => ({ ...c })))
})

const memberList = await time(async () => {
  fresh()
  const store = s.useMembersStore()
  await store.load(TEAM)
  void [store.owners.length, store.admins.length, store.regulars.length, store.byId('u42')]
})
const memberFloor = await time(async () => {
  const parsed = JSON.parse(await (await fetch(`http://x/teams/${TEAM}/members`)).text())
  void parsed.members.map((m) => ({ ...m }))
})

const frames = Array.from({ length: PRESENCE_FRAMES }, (_, i) => ({
  user_id: `u${(i * 37) % MEMBERS}`, online: i % 3 !== 0, last_seen_at: i % 3 === 0 ? iso(i) : undefined,
}))
const presenceFrames = await time(() => {
  fresh()
  const presence = s.usePresenceStore()
  for (const frame of frames) presence.apply(frame)
  void presence.isOnline('u1')
})
const presenceFloor = await time(() => {
  const online = {}
  const seen = {}
  for (const f of frames) {
    if (f.online) { delete seen[f.user_id]; online[f.user_id] = true } else { if (f.last_seen_at) seen[f.user_id] = f.last_seen_at; delete online[f.user_id] }
  }
})

const row = (what, ms, floor, aim) => {
  const against = floor === null ? ''.padEnd(35) : `floor ${floor.toFixed(2).padStart(7)} ms   ratio ${(ms / floor).toFixed(1).padStart(5)}`
  console.log(`${what.padEnd(48)} ${ms.toFixed(2).padStart(8)} ms   ${against}   aim < ${aim} ms`)
}
console.log(`team of ${CHANNELS} channels and ${MEMBERS} members, medians of 15 runs`)
row(`channel list applied (${CHANNELS})`, channelList, channelFloor, 50)
row('then the direct list (stores and counts again)', directList, null, 50)
row(`member list applied (${MEMBERS})`, memberList, memberFloor, 50)
row(`presence frames (${PRESENCE_FRAMES})`, presenceFrames, presenceFloor, 20)
