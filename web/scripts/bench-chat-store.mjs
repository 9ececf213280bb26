// Times the chat store's hot paths on a long channel and prints figures, each beside its floor (the
// same merge rule on a plain array, without the store around it).
// Run: node scripts/bench-chat-store.mjs
// Aims: a page of 100 into 10,000 messages in 2 ms; 1,000 live messages in 100 ms; 500 cached
// messages hydrated in 30 ms; a live message costs the same in a channel four times as long.
import { importWebSource } from './importWebSource.mjs'

const chat = await importWebSource(`export { useChatDeps, useChatStore } from './src/stores/chat/chatStore'
      export { mergeLive, mergePageInto } from './src/stores/chat/messageOrder'
      export { teamPeers } from './src/stores/chat/teamPeers'
      export { createPinia, setActivePinia } from 'pinia'`, { MODE: 'bench', VITE_API_URL: '' })

const CHANNEL = 'c1'
const message = (seq, extra = {}) => ({
  id: `m${seq}`,
  channel_id: CHANNEL,
  seq,
  sender_id: 'u-bo',
  sender_name: 'Bo',
  content: `message ${seq}`,
  created_at: new Date(Date.UTC(2026, 0, 1) + seq * 1000).toISOString(),
  ...extra,
})
const seqs = (from, count) => Array.from({ length: count }, (_, i) => from + i)

/** A store over doubles that answer at once: only the store's own work is timed. */
function freshStore(cached = []) {
  const listeners = new Set()
  const deps = {
    api: { get: async () => ({ messages: [], has_more: false }), post: async () => ({}), put: async () => ({}), delete: async () => ({}) },
    cache: {
      isCacheEnabled: () => true,
      loadNewestPage: async () => ({ messages: cached.map((m) => ({ ...m })), state: { oldestSeq: 1, newestSeq: 500, hasMoreHistory: true } }),
      loadOlderPage: async () => [],
      loadChannelState: async () => null,
      upsertMessages: async () => undefined,
      replaceSeqRange: async () => undefined,
      updateChannelState: async () => undefined,
      queueUpsert: () => undefined,
      deleteCachedMessage: async () => undefined,
      expireCachedMessages: async () => [],
      forgetChannel: async () => undefined,
      wipeAll: async () => undefined,
      removeFiles: async () => undefined,
      markSenderInactive: async () => undefined,
      setSenderAvatar: async () => undefined,
      renameSender: async () => undefined,
    },
    socket: { sendOrQueue: () => true, onSocketMessage: (l) => (listeners.add(l), () => listeners.delete(l)) },
    peers: { ...chat.teamPeers, teamId: () => 'team-1', userId: () => 'u-me', activeChannelId: () => CHANNEL },
    online: () => true,
    engaged: () => false,
    foreground: () => false,
    serverNow: () => Date.now(),
    now: () => Date.now(),
    later: () => undefined,
  }
  chat.useChatDeps(() => deps)
  chat.setActivePinia(chat.createPinia())
  const store = chat.useChatStore()
  store.setConnection('online')
  store.subscribe()
  const emit = (frame) => listeners.forEach((l) => l(frame))
  return { store, emit }
}

function median(samples) {
  samples.sort((a, b) => a - b)
  return samples[Math.floor(samples.length / 2)]
}

async function timeRuns(runs, setUp, run) {
  const samples = []
  for (let i = 0; i < runs + 3; i++) {
    const input = await setUp()
    const start = process.hrtime.bigint()
    await run(input)
    if (i >= 3) samples.push(Number(process.hrtime.bigint() - start) / 1e6)
  }
  return median(samples)
}

const row = (name, ms, floor, aim) =>
  console.log(`  ${name}: ${ms.toFixed(3)} ms (plain array ${floor.toFixed(3)} ms, ratio ${(ms / floor).toFixed(1)}; aim ${aim} ms)`)

async function channelOf(count) {
  const h = freshStore()
  h.store.prependHistory(seqs(1, count).map((s) => message(s * 2)), true, CHANNEL)
  return h
}

console.log('Chat store benchmarks (median)')

// A page of 100 older messages in front of 10,000, and a page of 100 that interleaves with them.
for (const [name, page] of [
  ['older page of 100 in front of 10,000', () => seqs(-99, 100).map((s) => message(s - 200))],
  ['interleaved page of 100 into 10,000', () => seqs(0, 100).map((s) => message(s * 200 + 1))],
]) {
  const store = await timeRuns(30, async () => ({ h: await channelOf(10000), p: page() }), ({ h, p }) => {
    h.store.mergeMessages(p, CHANNEL)
  })
  const floor = await timeRuns(30, () => ({ list: seqs(1, 10000).map((s) => message(s * 2)), p: page() }), ({ list, p }) => {
    chat.mergePageInto(list, p)
  })
  row(name, store, floor, 2)
}

// 1,000 live frames into a channel of 10,000; the same into 40,000 shows no copy per message.
for (const size of [10000, 40000]) {
  const frames = seqs(1, 1000).map((s) => ({ type: 'new_message', payload: message(2 * size + s) }))
  const store = await timeRuns(10, () => channelOf(size), (h) => {
    for (const frame of frames) h.emit(frame)
  })
  const floor = await timeRuns(10, () => seqs(1, size).map((s) => message(s * 2)), (list) => {
    for (const frame of frames) chat.mergeLive(list, frame.payload)
  })
  row(`1,000 live new_message frames into ${size.toLocaleString('en')}`, store, floor, 100)
}

// 500 messages from the cache into an empty channel.
const cached = seqs(1, 500).map((s) => ({ ...message(s), status: 'sent' }))
const hydrate = await timeRuns(50, () => freshStore(cached), (h) => h.store.hydrateChannel(CHANNEL))
const hydrateFloor = await timeRuns(50, () => cached.map((m) => ({ ...m })), (page) => {
  chat.mergePageInto([], page)
})
row('hydrating 500 cached messages', hydrate, hydrateFloor, 30)
