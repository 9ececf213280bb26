import { afterEach, describe, expect, it, vi } from 'vitest'
import { httpFailure } from '@/services/api/apiErrors'
import { logMessage } from './testing/fakeService'
import { freshStore, ME, range, seqsOf, TEAM, type Harness } from './testing/chatHarness'

afterEach(() => vi.restoreAllMocks())

function cacheHolds(h: Harness, from: number, to: number) {
  void h.cache.upsertMessages('c1', range(from, to).map((s) => ({ ...logMessage('c1', s), status: 'sent' as const }) as never), TEAM)
}

/** Older pages until the service says there are none, then the gap until it closes. */
async function readEverything(h: Harness) {
  for (let i = 0; i < 200 && h.store.channelStates.get('c1')!.hasMoreHistory; i++) await h.store.loadHistory('c1')
  for (let i = 0; i < 200 && h.store.gapIn('c1'); i++) await h.store.loadGap('c1')
}

describe('the newest page', () => {
  it('messages deleted above a short page are removed in memory and in the cache', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 45)
    h.service.add('c1', 1, 40)
    await h.store.loadHistory('c1')
    expect(seqsOf(h)).toEqual(range(1, 40))
    expect(h.cache.seqs('c1')).toEqual(range(1, 40))
  })

  it('an empty page removes every message shown and cached', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 30)
    h.service.log.set('c1', [])
    await h.store.loadHistory('c1')
    expect(seqsOf(h)).toEqual([])
    expect(h.cache.seqs('c1')).toEqual([])
    expect(h.store.channelStates.get('c1')!.hasMoreHistory).toBe(false)
  })

  it('a full page above the cached messages marks the hole; reading everything back gives each message once', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 200)
    h.service.add('c1', 1, 350)
    await h.store.loadHistory('c1')
    const state = h.store.channelStates.get('c1')!
    expect(state.gap).toEqual({ afterSeq: 200, beforeSeq: 301 })
    expect(state.diskFloor).toBe(301)
    expect(h.cache.seqs('c1')).toEqual(range(301, 350))
    await readEverything(h)
    expect(seqsOf(h)).toEqual(range(1, 350))
    expect(h.store.gapIn('c1')).toBeNull()
  })

  it('a page that meets the cached messages leaves no gap', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 200)
    h.service.add('c1', 1, 230)
    await h.store.loadHistory('c1')
    expect(h.store.gapIn('c1')).toBeNull()
    await readEverything(h)
    expect(seqsOf(h)).toEqual(range(1, 230))
  })

  it('an answer that comes after the channel was dropped or the team switched changes nothing', async () => {
    for (const change of [
      (h: Harness) => h.store.dropChannel('c1'),
      (h: Harness) => h.setTeam('team-2'),
    ]) {
      const h = freshStore()
      h.service.add('c1', 1, 10)
      h.service.holdNext = true
      const load = h.store.loadHistory('c1')
      await Promise.resolve()
      change(h)
      h.service.release()
      await load
      expect(seqsOf(h)).toEqual([])
      expect(h.cache.seqs('c1')).toEqual([])
    }
  })

  it('historySettled is false while a hydrated channel waits for the service and true once it failed', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 10)
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    h.service.script('/messages?', () => {
      throw httpFailure(500, JSON.stringify({ error: 'Broken' }))
    })
    h.service.holdNext = true
    const load = h.store.loadHistory('c1').catch(() => 'failed')
    await vi.waitFor(() => expect(h.service.requests.length).toBe(1))
    expect(h.store.historySettled).toBe(false)
    h.service.release()
    expect(await load).toBe('failed')
    expect(h.store.historySettled).toBe(true)
    expect(h.store.historyError).toBe('Broken')
    expect(console.warn).toHaveBeenCalledWith('[chat] history load failed', 'c1', expect.anything())
  })
})

describe('older pages', () => {
  it('come from the cache before the service is asked', async () => {
    const h = freshStore()
    cacheHolds(h, 1, 100)
    h.service.add('c1', 1, 100)
    await h.store.loadHistory('c1')
    const asked = h.service.requests.length
    await h.store.loadHistory('c1')
    expect(seqsOf(h)).toEqual(range(1, 100))
    expect(h.service.requests.length).toBe(asked)
  })

  it('while offline with messages shown mark the floor: no error, no more history until the catch-up', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 120)
    await h.store.loadHistory('c1')
    h.cache.enabled = false
    h.service.offline = true
    await h.store.loadHistory('c1')
    expect(h.store.historyOfflineFloor).toBe(true)
    expect(h.store.hasMoreHistory).toBe(false)
    expect(h.store.historyError).toBeNull()
    h.service.offline = false
    await h.store.syncMissedMessages()
    expect(h.store.hasMoreHistory).toBe(true)
  })

  it('a network failure with nothing shown is the offline error', async () => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    h.service.offline = true
    await expect(h.store.loadHistory('c1')).rejects.toThrow()
    expect(h.store.historyError).toBe('errors.offline')
  })
})

/** 1000 messages, the newest page shown, then message 100 revealed: a gap from 125 to 951. */
async function farBack() {
  const h = freshStore()
  h.service.add('c1', 1, 1000)
  await h.store.loadHistory('c1')
  expect(await h.store.revealMessage('c1-m100', { channelId: 'c1' })).toBe('found')
  return h
}

describe('revealing a message far back', () => {

  it('opens a gap up to the oldest message held and writes nothing older to the cache', async () => {
    const h = await farBack()
    const state = h.store.channelStates.get('c1')!
    expect(state.gap).toEqual({ afterSeq: 125, beforeSeq: 951 })
    expect(state.diskFloor).toBe(951)
    await h.store.loadHistory('c1')
    expect(seqsOf(h)[0]).toBe(25)
    expect(Math.min(...h.cache.seqs('c1'))).toBe(951)
  })

  it('a gap page that does not raise the top closes the gap', async () => {
    const h = await farBack()
    h.service.remove('c1', (s) => s > 125 && s < 951)
    await h.store.loadGap('c1')
    expect(h.store.gapIn('c1')).toBeNull()
    expect(seqsOf(h)).toEqual([...range(75, 125), ...range(951, 1000)])
  })

  it('a message the service no longer has is exhausted and removed', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 10)
    await h.store.loadHistory('c1')
    expect(await h.store.revealMessage('c1-m999', { channelId: 'c1' })).toBe('exhausted')
    expect(await h.store.revealMessage('c1-m5', { channelId: 'c1' })).toBe('found')
  })
})

describe('threads in pages', () => {
  it('replies in a page whose root carries the service count are not counted again; live replies are, once', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 1, () => ({ reply_count: 2, last_reply_at: '2026-01-01T00:00:03.000Z' }))
    h.service.add('c1', 2, 3, () => ({ thread_root_id: 'c1-m1' }))
    await h.store.loadHistory('c1')
    const root = () => h.store.findMessage('c1-m1')!
    expect(root().reply_count).toBe(2)
    const live = logMessage('c1', 4, { thread_root_id: 'c1-m1' })
    h.frame('new_message', live)
    h.frame('new_message', live)
    expect(root().reply_count).toBe(3)
    // The service's own copy now counts it too; a catch-up page brings both.
    h.service.add('c1', 4, 4, () => ({ thread_root_id: 'c1-m1' }))
    Object.assign(h.service.log.get('c1')![0], { reply_count: 3, last_reply_at: live.created_at })
    await h.store.syncMissedMessages()
    expect(root().reply_count).toBe(3)
    h.frame('message_deleted', { channel_id: 'c1', message_id: live.id, thread_root_id: 'c1-m1' })
    h.frame('message_deleted', { channel_id: 'c1', message_id: live.id, thread_root_id: 'c1-m1' })
    expect(root().reply_count).toBe(2)
  })
})

describe('a reply arriving while its thread loads', () => {
  it.each([
    ['the answer predates the reply', false],
    ['the answer already holds the reply', true],
  ])('%s: the reply is shown once and counted once', async (_name, answerHoldsIt) => {
    const h = freshStore()
    h.service.add('c1', 1, 1, () => ({ reply_count: 2, last_reply_at: '2026-01-01T00:00:03.000Z' }))
    h.service.add('c1', 2, 3, () => ({ thread_root_id: 'c1-m1' }))
    await h.store.loadHistory('c1')
    h.service.holdNext = true
    const asked = h.service.requests.length
    const load = h.store.loadThread('c1-m1', { channelId: 'c1' })
    await vi.waitFor(() => expect(h.service.requests.length).toBe(asked + 1))
    const live = logMessage('c1', 4, { thread_root_id: 'c1-m1' })
    if (answerHoldsIt) {
      h.service.add('c1', 4, 4, () => ({ thread_root_id: 'c1-m1' }))
      Object.assign(h.service.log.get('c1')![0], { reply_count: 3, last_reply_at: live.created_at })
    }
    h.frame('new_message', live)
    h.service.release()
    await load
    const thread = h.store.channelStates.get('c1')!.threads['c1-m1']
    expect(thread.replies.map((r) => r.id)).toEqual(['c1-m2', 'c1-m3', 'c1-m4'])
    expect(thread.root!.reply_count).toBe(3)
    expect(h.store.findMessage('c1-m1')!.reply_count).toBe(3)
    expect(h.store.findMessage('c1-m1')!.last_reply_at).toBe(live.created_at)
  })
})

describe('catching up', () => {
  it('1500 missed messages: ten pages, a log line, and a gap over what was not fetched', async () => {
    const h = freshStore()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    h.service.add('c1', 1, 100)
    await h.store.loadHistory('c1')
    h.service.add('c1', 101, 1600)
    const before = h.service.requests.length
    await h.store.syncMissedMessages()
    expect(h.service.requests.length - before).toBe(10)
    expect(warn).toHaveBeenCalledWith('[chat] gave up closing the history gap', 'c1', 100)
    const state = h.store.channelStates.get('c1')!
    expect(state.gap).toEqual({ afterSeq: 100, beforeSeq: 601 })
    expect(new Set(seqsOf(h)).size).toBe(seqsOf(h).length)
    expect(Math.min(...h.cache.seqs('c1'))).toBeGreaterThanOrEqual(601)
    await readEverything(h)
    expect(seqsOf(h)).toEqual(range(1, 1600))
  })

  it('with a gap present, starts at the last seq held', async () => {
    const h = await farBack()
    h.service.add('c1', 1001, 1005)
    await h.store.syncMissedMessages()
    expect(h.service.requests.at(-1)).toContain('after_seq=1000')
    expect(seqsOf(h).slice(-5)).toEqual(range(1001, 1005))
  })

  it('giving up while an older gap is open drops the island below it, so every hole stays marked', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const h = await farBack()
    h.service.add('c1', 1001, 2500)
    await h.store.syncMissedMessages()
    const state = h.store.channelStates.get('c1')!
    expect(state.gap).toEqual({ afterSeq: 1000, beforeSeq: 1501 })
    expect(seqsOf(h)).toEqual([...range(951, 1000), ...range(1501, 2500)])
    expect(state.hasMoreHistory).toBe(true)
    await readEverything(h)
    expect(seqsOf(h)).toEqual(range(1, 2500))
  })

  it('a page that brings the user’s own message before its echo leaves one row for it', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 5)
    await h.store.loadHistory('c1')
    const pending = (await h.store.sendText('hello'))!
    h.service.add('c1', 6, 6, () => ({ sender_id: ME, sender_name: 'Me', content: 'hello' }))
    await h.store.syncMissedMessages()
    h.frame('new_message', { ...logMessage('c1', 6, { sender_id: ME, sender_name: 'Me', content: 'hello' }), temp_id: pending.id })
    expect(h.store.messages.map((m) => m.id)).toEqual([...range(1, 6).map((s) => `c1-m${s}`)])
    expect(h.store.messages.at(-1)!.status).toBe('sent')
  })

  it('merges what arrived and removes what was deleted meanwhile', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 60)
    await h.store.loadHistory('c1')
    h.service.remove('c1', (s) => s === 55 || s === 60)
    h.service.add('c1', 61, 70)
    await h.store.syncMissedMessages()
    expect(seqsOf(h)).toEqual([...range(1, 54), ...range(56, 59), ...range(61, 70)])
  })

  it('a thread the service no longer has loses its root', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 3)
    await h.store.loadHistory('c1')
    await h.store.loadThread('c1-m2', { channelId: 'c1' })
    h.service.remove('c1', (s) => s === 2)
    await h.store.syncMissedMessages()
    expect(h.store.findMessage('c1-m2')).toBeNull()
    expect(h.store.channelStates.get('c1')!.threads['c1-m2']).toBeUndefined()
  })
})
