import { beforeEach, describe, expect, it } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api/apiErrors'
import { clearPrefs, getPref } from '@/services/storage/keyValueStore'
import { freshStore, ME, TEAM, type Harness } from './testing/chatHarness'
import type { ChatMessage } from './messageModel'

const KEY = `halvoren_unsent_plays:${TEAM}:${ME}`

function voice(id: string, fields: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    channel_id: 'c1',
    seq: Number(id.replace(/\D/g, '')) || 1,
    sender_id: 'u-bo',
    sender_name: 'Bo',
    content: '',
    created_at: `2026-01-01T00:00:${id.replace(/\D/g, '').padStart(2, '0')}.000Z`,
    voice_url: `https://media.test/${id}.m4a`,
    voice_duration: 3,
    played: false,
    played_by_others: false,
    ...fields,
  }
}

const stored = async () => JSON.parse((await getPref(KEY)) ?? 'null')
const failWith = (status: number) => () => {
  throw status === 0 ? new NetworkError() : httpFailure(status, 'no')
}
const playedPosts = (h: Harness) => h.service.posted.filter((p) => p.path.endsWith('/played')).map((p) => p.path)

describe('play marks', () => {
  let h: Harness
  beforeEach(async () => {
    await clearPrefs()
    h = freshStore()
    h.store.receiveMessage(voice('v1'), 'c1')
    h.store.receiveMessage(voice('v2', { sender_id: ME }), 'c1')
  })

  it('marks a note played once, on the message and in the cache, and posts once', async () => {
    await h.store.markVoicePlayed('v1')
    await h.store.markVoicePlayed('v1')
    expect(h.store.findMessage('v1')?.played).toBe(true)
    expect(h.cache.playedFlags).toEqual([['v1', 'played']])
    expect(playedPosts(h)).toEqual([`/teams/${TEAM}/channels/c1/messages/v1/played`])
  })

  it.each([
    ['the user’s own note', 'v2'],
    ['a note not in memory', 'v9'],
  ])('sends no mark for %s', async (_name, id) => {
    await h.store.markVoicePlayed(id)
    expect(playedPosts(h)).toEqual([])
  })

  it.each([
    [0, true],
    [302, true],
    [400, false],
    [404, false],
    [409, false],
    [500, true],
    [503, true],
  ])('a mark that fails with status %s is kept for later: %s', async (status, kept) => {
    h.service.script('/played', failWith(status))
    await h.store.markVoicePlayed('v1')
    expect(await stored()).toEqual(kept ? [{ messageId: 'v1', channelId: 'c1' }] : null)
  })

  it('keeps two marks that fail at the same time', async () => {
    h.store.receiveMessage(voice('v3'), 'c1')
    h.service.offline = true
    await Promise.all([h.store.markVoicePlayed('v1'), h.store.markVoicePlayed('v3')])
    expect(await stored()).toEqual([
      { messageId: 'v1', channelId: 'c1' },
      { messageId: 'v3', channelId: 'c1' },
    ])
  })

  it('the retry delivers what it can, drops refused marks and keeps transient failures', async () => {
    h.store.receiveMessage(voice('v3'), 'c1')
    h.store.receiveMessage(voice('v4'), 'c1')
    h.service.offline = true
    for (const id of ['v1', 'v3', 'v4']) await h.store.markVoicePlayed(id)
    h.service.offline = false
    h.service.script('/v3/played', failWith(404))
    h.service.script('/v4/played', failWith(503))
    await h.store.retryUnsentPlays()
    expect(await stored()).toEqual([{ messageId: 'v4', channelId: 'c1' }])
    await h.store.retryUnsentPlays()
    expect(await getPref(KEY)).toBeNull()
  })

  it('a mark added while a retry runs is not lost', async () => {
    h.service.offline = true
    await h.store.markVoicePlayed('v1')
    h.service.offline = false
    h.store.receiveMessage(voice('v3'), 'c1')
    h.service.holdNext = true
    const retry = h.store.retryUnsentPlays()
    await new Promise((r) => setTimeout(r, 0))
    h.service.script('/v3/played', failWith(0))
    await h.store.markVoicePlayed('v3')
    h.service.release()
    await retry
    expect(await stored()).toEqual([{ messageId: 'v3', channelId: 'c1' }])
  })

  it('the lookup asks for unplayed notes newest first and applies both lists', async () => {
    h.store.receiveMessage(voice('v3', { played: true }), 'c1')
    h.store.receiveMessage(voice('v4'), 'c1')
    h.service.script('/voice_plays/lookup', () => ({ played: ['v1', 'v9'], played_by_others: ['v2'] }))
    await h.store.syncVoicePlays()
    const lookup = h.service.posted.find((p) => p.path.endsWith('/voice_plays/lookup'))
    expect(lookup?.body).toEqual({ message_ids: ['v4', 'v2', 'v1'] })
    expect(h.store.findMessage('v1')?.played).toBe(true)
    expect(h.store.findMessage('v2')?.played_by_others).toBe(true)
    expect(h.store.findMessage('v4')?.played).toBe(false)
    expect(h.cache.playedFlags).toEqual([
      ['v1', 'played'],
      ['v2', 'played_by_others'],
    ])
  })

  it('a lookup answered after a team switch changes nothing', async () => {
    h.service.holdNext = true
    h.service.script('/voice_plays/lookup', () => ({ played: ['v1'], played_by_others: ['v2'] }))
    const sync = h.store.syncVoicePlays()
    await new Promise((r) => setTimeout(r, 0))
    h.setTeam('team-2')
    h.service.release()
    await sync
    expect([h.store.findMessage('v1')?.played, h.cache.playedFlags]).toEqual([false, []])
  })

  it('the lookup asks for at most 500 notes', async () => {
    for (let i = 10; i < 610; i++) h.store.receiveMessage(voice(`v${i}`, { created_at: new Date(Date.UTC(2026, 0, 1, 0, 0, i)).toISOString() }), 'c1')
    h.service.script('/voice_plays/lookup', () => ({ played: [], played_by_others: [] }))
    await h.store.syncVoicePlays()
    const ids = (h.service.posted.find((p) => p.path.endsWith('/lookup'))?.body as { message_ids: string[] }).message_ids
    expect(ids).toHaveLength(500)
    expect(ids[0]).toBe('v609')
  })

  it.each([
    ['voice_played', 'played'],
    ['voice_heard', 'played_by_others'],
  ] as const)('the frame %s sets %s, also in the cache for a note not in memory', (type, column) => {
    h.frame(type, { message_id: 'v1', channel_id: 'c1' })
    h.frame(type, { message_id: 'gone', channel_id: 'c1' })
    expect(h.store.findMessage('v1')?.[column]).toBe(true)
    expect(h.cache.playedFlags).toEqual([
      ['v1', column],
      ['gone', column],
    ])
  })
})
