import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { freshCache, message, type CacheHarness } from './testing/cacheHarness'

let h: CacheHarness

beforeEach(async () => {
  h = await freshCache()
  await h.cache.openCache('user-a')
  h.cache.setCacheTeam('team-1')
})

afterEach(async () => {
  vi.useRealTimers()
  await h.dispose()
})

describe('message rows', () => {
  it('reads back a fully populated message as it was written', async () => {
    const full = message(7, {
      voice_url: 'https://files.test/v.m4a',
      voice_duration: 3.5,
      voice_waveform: [0.1, 0.5, 1],
      file_url: 'https://files.test/a.png',
      file_name: 'a.png',
      file_size: 2048,
      file_mime_type: 'image/png',
      file_thumbnail_url: 'https://files.test/a.thumb.png',
      link_url: 'https://example.test',
      link_preview: { title: 'Example' },
      reply_to_id: 'm-1',
      reply_to: { id: 'm-1', sender_name: 'Bo', content: 'hi' },
      reply_count: 2,
      last_reply_at: '2026-01-02T00:00:00Z',
      read_by: ['u2', 'u3'],
      reactions: [{ emoji: '👍', count: 1, users: [{ id: 'u2', name: 'Bo' }] }],
      kind: 'member_added',
      event_user_id: 'u9',
      event_user_name: 'Cy',
      pinned_at: '2026-01-03T00:00:00Z',
      pinned_by: 'u2',
      mentions: [{ kind: 'user', user_id: 'u2', start_offset: 0, length: 3 }],
      file_width: 640,
      file_height: 480,
      sender_is_active: false,
      file_blur_hash: 'abc=',
      sender_avatar_url: 'https://files.test/ava.png',
      attachments: [{ id: 'a1', url: 'https://files.test/a.png' }],
      call: { id: 'call-1', state: 'ended' },
      expires_at: '2030-01-01T00:00:00Z',
      played: true,
      played_by_others: false,
    })
    await h.cache.upsertMessages('c1', [full])
    const { messages, state } = await h.cache.loadNewestPage('c1')
    expect(messages).toEqual([full])
    expect(state).toEqual({ oldestSeq: 7, newestSeq: 7, hasMoreHistory: true })
  })

  it('leaves out only the fields whose stored JSON or type is wrong', async () => {
    await h.cache.upsertMessages('c1', [message(1)])
    const db = h.bridge.inspect()
    db.prepare(
      `UPDATE messages SET voice_waveform = '[1, "x"]', reactions = '[{"count": 1}]', read_by = 'not json',
        mentions = '[{"kind": "user", "start_offset": "0", "length": 1}]', reply_to = '[1]',
        file_size = 'big', kind = 'unknown_kind', sender_name = x'4142', played = 2 WHERE id = 'm-1'`,
    ).run()
    db.close()
    const { messages } = await h.cache.loadNewestPage('c1')
    expect(messages).toEqual([
      { id: 'm-1', channel_id: 'c1', seq: 1, sender_id: 'u1', created_at: message(1).created_at, content: 'message 1', status: 'sent', played: true },
    ])
  })

  it.each([
    ['a pending message', message(1, { status: 'pending' })],
    ['a failed message', message(1, { status: 'failed' })],
    ['seq 0', message(0)],
    ['a local id', message(1, { id: 'local-1700000000000-abc123' })],
    ['a blob: file', message(1, { file_url: 'blob:https://app/1' })],
    ['a blob: voice note', message(1, { voice_url: 'blob:https://app/2' })],
    ['a blob: thumbnail', message(1, { file_thumbnail_url: 'blob:https://app/3' })],
    ['a blob: attachment', message(1, { attachments: [{ url: 'https://ok' }, { url: 'blob:https://app/4' }] })],
  ])('never writes %s and does not touch the queue', async (_case, m) => {
    const before = h.bridge.calls.length
    await h.cache.upsertMessages('c1', [m])
    h.cache.queueUpsert('c1', m)
    expect(h.bridge.calls.length).toBe(before)
    expect((await h.cache.loadNewestPage('c1')).messages).toEqual([])
  })
})

describe('channel history', () => {
  it('keeps the newest 500 per channel and records the range', async () => {
    const all = Array.from({ length: 600 }, (_, i) => message(i + 1))
    await h.cache.upsertMessages('c1', all)
    const db = h.bridge.inspect()
    const range = db.prepare("SELECT MIN(seq) lo, MAX(seq) hi, COUNT(*) n FROM messages WHERE channel_id = 'c1'").get()
    db.close()
    expect(range).toEqual({ lo: 101, hi: 600, n: 500 })
    expect(await h.cache.loadChannelState('c1')).toEqual({ oldestSeq: 101, newestSeq: 600, hasMoreHistory: true })
    const newest = await h.cache.loadNewestPage('c1')
    expect(newest.messages.map((m) => m.seq)).toEqual(Array.from({ length: 50 }, (_, i) => 551 + i))
    const older = await h.cache.loadOlderPage('c1', 200, 3)
    expect(older.map((m) => m.seq)).toEqual([197, 198, 199])
  })

  it('never answers thread replies in pages', async () => {
    await h.cache.upsertMessages('c1', [message(1), message(2, { thread_root_id: 'm-1' }), message(3)])
    expect((await h.cache.loadNewestPage('c1')).messages.map((m) => m.seq)).toEqual([1, 3])
    expect((await h.cache.loadOlderPage('c1', 10)).map((m) => m.seq)).toEqual([1, 3])
  })

  it('removes messages a fresh page no longer holds', async () => {
    await h.cache.upsertMessages('c1', Array.from({ length: 25 }, (_, i) => message(i + 1)))
    await h.cache.replaceSeqRange('c1', 10, 20, [message(10), message(12), message(20)])
    const seqs = (await h.cache.loadNewestPage('c1')).messages.map((m) => m.seq)
    expect(seqs).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 20, 21, 22, 23, 24, 25])
  })

  it('an empty page proves its range empty and removes what the cache held there', async () => {
    await h.cache.upsertMessages('c1', Array.from({ length: 25 }, (_, i) => message(i + 1)))
    await h.cache.replaceSeqRange('c1', 21, 25, [])
    expect((await h.cache.loadNewestPage('c1')).messages.map((m) => m.seq)).toEqual(
      Array.from({ length: 20 }, (_, i) => i + 1),
    )
    expect(await h.cache.loadChannelState('c1')).toMatchObject({ oldestSeq: 1, newestSeq: 20 })
  })

  it('updates only the given state fields', async () => {
    await h.cache.upsertMessages('c1', [message(5)])
    await h.cache.updateChannelState('c1', { hasMoreHistory: false })
    expect(await h.cache.loadChannelState('c1')).toEqual({ oldestSeq: 5, newestSeq: 5, hasMoreHistory: false })
    await h.cache.updateChannelState('c2', { oldestSeq: 3, newestSeq: 9 })
    expect(await h.cache.loadChannelState('c2')).toEqual({ oldestSeq: 3, newestSeq: 9, hasMoreHistory: true })
  })

  it('expires messages by their end of life and by id', async () => {
    await h.cache.upsertMessages('c1', [
      message(1, { expires_at: '2026-01-01T00:00:00Z' }),
      message(2, { expires_at: '2026-01-03T00:00:00.000+02:00' }),
      message(3),
      message(4),
    ])
    const removed = await h.cache.expireCachedMessages('c1', ['m-4'], Date.parse('2026-01-02T00:00:00Z'))
    expect(removed.sort()).toEqual(['m-1', 'm-4'])
    expect((await h.cache.loadNewestPage('c1')).messages.map((m) => m.id)).toEqual(['m-2', 'm-3'])
  })
})

describe('renaming and flags', () => {
  it('renames a sender, their quotes, reactions and mentions within the team only', async () => {
    await h.cache.upsertMessages('c1', [
      message(1, { sender_id: 'u2', sender_name: 'Old' }),
      message(2, {
        reply_to_id: 'm-1',
        reply_to: { id: 'm-1', sender_name: 'Old' },
        reactions: [{ emoji: '🎉', users: [{ id: 'u2', name: 'Old' }] }],
        mentions: [{ kind: 'user', user_id: 'u2', display_name: 'Old', start_offset: 0, length: 4 }],
      }),
    ])
    h.cache.setCacheTeam('team-2')
    await h.cache.upsertMessages('c9', [message(1, { id: 'x-1', channel_id: 'c9', sender_id: 'u2', sender_name: 'Old' })])
    await h.cache.renameSender('team-1', 'u2', 'New')
    const [first, second] = (await h.cache.loadNewestPage('c1')).messages
    expect(first.sender_name).toBe('New')
    expect(second.reply_to).toEqual({ id: 'm-1', sender_name: 'New' })
    expect(second.reactions).toEqual([{ emoji: '🎉', users: [{ id: 'u2', name: 'New' }] }])
    expect(second.mentions).toEqual([{ kind: 'user', user_id: 'u2', display_name: 'New', start_offset: 0, length: 4 }])
    expect((await h.cache.loadNewestPage('c9')).messages[0].sender_name).toBe('Old')
  })

  it('binds a hostile user id as a value', async () => {
    await h.cache.upsertMessages('c1', [message(1, { sender_id: `x' OR 1=1; --`, sender_name: 'A' }), message(2)])
    await h.cache.renameSender('team-1', `x' OR 1=1; --`, 'B')
    await h.cache.markSenderInactive(`%`)
    const names = (await h.cache.loadNewestPage('c1')).messages.map((m) => [m.sender_name, m.sender_is_active])
    expect(names).toEqual([
      ['B', undefined],
      ['Ana', undefined],
    ])
    const sql = h.bridge.calls.map((c) => String(c.args.query ?? ''))
    expect(sql.some((q) => q.includes('OR 1=1'))).toBe(false)
  })

  it('sets played flags, inactive senders and avatars', async () => {
    await h.cache.upsertMessages('c1', [message(1), message(2, { sender_id: 'u2' })])
    await h.cache.markPlayedFlag('m-1', 'played')
    await h.cache.markPlayedFlag('m-2', 'played_by_others')
    await h.cache.markSenderInactive('u2')
    await h.cache.setSenderAvatar('u1', 'https://files.test/new.png')
    const [a, b] = (await h.cache.loadNewestPage('c1')).messages
    expect([a.played, a.sender_avatar_url, b.played_by_others, b.sender_is_active]).toEqual([
      true,
      'https://files.test/new.png',
      true,
      false,
    ])
  })
})

describe('buffered upserts', () => {
  it('writes only the later copy of a message, once, after 400 ms', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.cache.queueUpsert('c1', message(1, { content: 'first' }))
    h.cache.queueUpsert('c1', message(1, { content: 'second' }))
    await vi.advanceTimersByTimeAsync(399)
    expect(h.bridge.statements.some((q) => q.startsWith('INSERT OR REPLACE INTO messages'))).toBe(false)
    await vi.advanceTimersByTimeAsync(1)
    vi.useRealTimers()
    const page = await h.cache.loadNewestPage('c1')
    expect(page.messages.map((m) => m.content)).toEqual(['second'])
    const inserts = h.bridge.statements.filter((q) => q.startsWith('INSERT OR REPLACE INTO messages'))
    expect(inserts).toHaveLength(1)
  })

  it('files a buffered message under the team of its update, even after a switch', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.cache.queueUpsert('c1', message(1))
    h.cache.setCacheTeam('team-2')
    await vi.advanceTimersByTimeAsync(400)
    vi.useRealTimers()
    await h.cache.wipeTeam('team-1')
    expect((await h.cache.loadNewestPage('c1')).messages).toEqual([])
  })

  it('drops buffered copies that a delete or expiry removed', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] })
    h.cache.queueUpsert('c1', message(1))
    h.cache.queueUpsert('c1', message(2, { expires_at: '2000-01-01T00:00:00Z' }))
    h.cache.queueUpsert('c1', message(3))
    void h.cache.deleteCachedMessage('m-1')
    void h.cache.expireCachedMessages('c1', [], Date.now())
    await vi.advanceTimersByTimeAsync(400)
    vi.useRealTimers()
    expect((await h.cache.loadNewestPage('c1')).messages.map((m) => m.id)).toEqual(['m-3'])
  })
})

describe('team filing', () => {
  it('files a late page under the team it was fetched for, so that the team wipe removes it', async () => {
    h.cache.setCacheTeam('team-2')
    await h.cache.upsertMessages('c1', [message(1)], 'team-1')
    await h.files.putFiles('c1', [{ id: 'f1', seq: 1, sender_id: 'u1', sender_name: 'A', file_name: 'a.pdf', file_size: 1, file_mime_type: 'application/pdf', file_url: 'https://f/a.pdf', created_at: '' }], 'team-1')
    await h.cache.upsertMessages('c2', [message(2, { id: 'm-2', channel_id: 'c2' })])
    await h.cache.wipeTeam('team-1')
    expect((await h.cache.loadNewestPage('c1')).messages).toEqual([])
    expect((await h.files.listCachedFiles('c1')).files).toEqual([])
    expect((await h.cache.loadNewestPage('c2')).messages.map((m) => m.id)).toEqual(['m-2'])
  })

  it('writes nothing without a team, since it could never be removed with one', async () => {
    h.cache.setCacheTeam('')
    await h.cache.upsertMessages('c1', [message(1)])
    await h.files.putFiles('c1', [{ id: 'f1', seq: 1, sender_id: 'u1', sender_name: 'A', file_name: 'a.pdf', file_size: 1, file_mime_type: 'application/pdf', file_url: 'https://f/a.pdf', created_at: '' }])
    const db = h.bridge.inspect()
    const counts = db.prepare('SELECT (SELECT COUNT(*) FROM messages) m, (SELECT COUNT(*) FROM file_meta) f').get()
    db.close()
    expect(counts).toEqual({ m: 0, f: 0 })
  })
})
