import { computed } from 'vue'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { httpFailure } from '@/services/api/apiErrors'
import { logMessage } from './testing/fakeService'
import { freshStore, ME, range, seqsOf, type Harness } from './testing/chatHarness'

afterEach(() => vi.restoreAllMocks())

async function loaded(to = 10) {
  const h = freshStore()
  h.service.add('c1', 1, to)
  await h.store.loadHistory('c1')
  h.cache.queued.length = 0
  return h
}

const snapshot = (h: Harness) => JSON.stringify([...h.store.channelStates])

describe('frames the store cannot trust', () => {
  it.each([
    ['an unknown type', 'no_such_frame', { channel_id: 'c1' }],
    ['a message without an id', 'new_message', { ...logMessage('c1', 11), id: undefined }],
    ['a message without a channel', 'new_message', { ...logMessage('c1', 11), channel_id: '' }],
    ['a seq that is not a number', 'new_message', { ...logMessage('c1', 11), seq: '11' }],
    ['a seq that is not finite', 'new_message', { ...logMessage('c1', 11), seq: Number.NaN }],
    ['a megabyte of content', 'new_message', { ...logMessage('c1', 11), content: 'x'.repeat(1 << 20) }],
    ['a channel of another team', 'new_message', { ...logMessage('c1', 11), team_id: 'team-2' }],
    ['a delete without a message id', 'message_deleted', { channel_id: 'c1' }],
    ['a read receipt without a user', 'read_receipt', { channel_id: 'c1', message_id: 'c1-m1' }],
    ['reactions without a list', 'message_reactions', { channel_id: 'c1', message_id: 'c1-m1', reactions: 'many' }],
  ])('%s is dropped with a log line and changes nothing', async (_name, type, payload) => {
    const h = await loaded()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const before = snapshot(h)
    h.frame(type, payload as Record<string, unknown>)
    expect(snapshot(h)).toBe(before)
    expect(h.cache.queued).toEqual([])
    expect(warn).toHaveBeenCalledWith('[chat] dropped frame', type, expect.any(String))
  })

  it('a channel the team stores know as another team’s is dropped too', async () => {
    const h = await loaded()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    h.peers.isForeignChannel.mockImplementation((id: string) => id === 'elsewhere')
    h.frame('new_message', logMessage('elsewhere', 1))
    expect(h.store.channelStates.has('elsewhere')).toBe(false)
  })
})

describe('live frames', () => {
  it('a new message is merged, cached through the buffer, and counted as the last one', async () => {
    const h = await loaded()
    h.frame('new_message', logMessage('c1', 11))
    expect(seqsOf(h)).toEqual(range(1, 11))
    expect(h.cache.queued.map((q) => [q.message.id, q.teamId])).toEqual([['c1-m11', 'team-1']])
    expect(h.peers.noteMessage).toHaveBeenCalledWith('c1', 11)
    expect(h.peers.noteLastMessage).toHaveBeenCalledWith('c1', expect.objectContaining({ id: 'c1-m11' }))
  })

  it('after the socket dropped, live messages are not cached until a catch-up proves no hole', async () => {
    const h = await loaded()
    h.store.setConnection('connecting')
    h.store.setConnection('online')
    h.frame('new_message', logMessage('c1', 20))
    expect(h.cache.queued).toEqual([])
    h.service.add('c1', 11, 20)
    await h.store.syncMissedMessages()
    h.frame('new_message', logMessage('c1', 21))
    expect(h.cache.queued.map((q) => q.message.seq)).toEqual([21])
  })

  it('a live message that came while the catch-up ran is cached once the catch-up ends, leaving the cache no hole', async () => {
    const h = await loaded()
    h.store.setConnection('connecting')
    h.store.setConnection('online')
    h.service.add('c1', 11, 20)
    h.service.holdNext = true
    const sync = h.store.syncMissedMessages()
    await vi.waitFor(() => expect(h.service.requests.at(-1)).toContain('after_seq=0'))
    h.frame('new_message', logMessage('c1', 21))
    expect(h.cache.queued).toEqual([])
    h.service.release()
    await sync
    h.cache.flush()
    expect(h.cache.seqs('c1')).toEqual(range(1, 21))
  })

  it('messages_expired listing a thread root removes the thread and its replies', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 2)
    h.service.add('c1', 3, 4, () => ({ thread_root_id: 'c1-m2' }))
    await h.store.loadHistory('c1')
    await h.store.loadThread('c1-m2', { channelId: 'c1' })
    h.frame('messages_expired', { channel_id: 'c1', message_ids: ['c1-m2', 'c1-m3', 'c1-m4'], thread_root_ids: ['c1-m2'], max_seq: 4 })
    expect(seqsOf(h)).toEqual([1])
    expect(h.store.channelStates.get('c1')!.threads['c1-m2']).toBeUndefined()
    expect(h.peers.loadChannels).not.toHaveBeenCalled()
  })

  it('messages past their end of life go on a sweep, even unlisted', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 3, (s) => ({ expires_at: s === 2 ? '2026-01-01T00:00:00Z' : '2099-01-01T00:00:00Z' }))
    await h.store.loadHistory('c1')
    h.frame('messages_expired', { channel_id: 'c1', message_ids: [], thread_root_ids: [] })
    expect(seqsOf(h)).toEqual([1, 3])
  })

  it('a deleted message goes from the list, the pinned list, the quote and the cache', async () => {
    const h = await loaded(3)
    h.store.replyTo = h.store.findMessage('c1-m3')
    h.frame('message_pinned', { channel_id: 'c1', pinned: [{ message_id: 'c1-m3', pinned_at: '2026-01-02T00:00:00Z', pinned_by: 'u-bo' }] })
    expect(h.store.pinnedIn('c1').map((m) => m.id)).toEqual(['c1-m3'])
    h.channels.set('c1', { last_message_seq: 3 })
    h.frame('message_deleted', { channel_id: 'c1', message_id: 'c1-m3' })
    expect(seqsOf(h)).toEqual([1, 2])
    expect(h.store.pinnedIn('c1')).toEqual([])
    expect(h.store.replyTo).toBeNull()
    expect(h.cache.seqs('c1')).toEqual([1, 2])
    expect(h.peers.loadChannels).toHaveBeenCalled()
  })

  it('a pin of a message not held loads the pinned list', async () => {
    const h = await loaded(3)
    h.service.script('/pins', () => ({ messages: [logMessage('c1', 99)] }))
    h.frame('message_pinned', { channel_id: 'c1', pinned: [{ message_id: 'c1-m99', pinned_at: 'x', pinned_by: 'u' }] })
    await vi.waitFor(() => expect(h.store.pinnedIn('c1').map((m) => m.id)).toEqual(['c1-m99']))
  })

  it('read receipts, link previews and call updates reach every copy once', async () => {
    const h = await loaded(3)
    Object.assign(h.store.findMessage('c1-m2')!, { link_url: 'https://a.test', call: { id: 'call-1', state: 'ringing' } })
    h.frame('read_receipt', { channel_id: 'c1', message_id: 'c1-m2', user_id: 'u-cy' })
    h.frame('read_receipt', { channel_id: 'c1', message_id: 'c1-m2', user_id: 'u-cy' })
    h.frame('link_preview', { channel_id: 'c1', url: 'https://a.test', preview: { title: 'A' } })
    h.frame('call_updated', { channel_id: 'c1', call: { id: 'call-1', state: 'ended' } })
    expect(h.store.findMessage('c1-m2')).toMatchObject({
      read_by: ['u-cy'],
      link_preview: { title: 'A' },
      call: { id: 'call-1', state: 'ended' },
    })
    expect(h.peers.noteLastMessageRead).toHaveBeenCalledWith('c1', 'u-cy', 'c1-m2')
    expect(h.peers.noteCallUpdate).toHaveBeenCalledWith('c1', { id: 'call-1', state: 'ended' })
  })

  it('a member renamed is renamed in the messages and quotes shown', async () => {
    const h = await loaded(2)
    Object.assign(h.store.findMessage('c1-m2')!, { reply_to_id: 'c1-m1', reply_to: { id: 'c1-m1', sender_name: 'Bo' } })
    h.frame('member_update', { user_id: 'u-bo', display_name: 'Robert', action: 'renamed' })
    expect(h.store.findMessage('c1-m1')!.sender_name).toBe('Robert')
    expect(h.store.findMessage('c1-m2')!.reply_to).toMatchObject({ sender_name: 'Robert' })
    expect(h.peers.renameMember).toHaveBeenCalledWith('u-bo', 'Robert')
  })

  it('team_deleted leaves the team unless the user is deleting it', async () => {
    const h = await loaded(1)
    h.frame('team_deleted', {})
    expect(h.peers.leaveTeam).toHaveBeenCalledWith('teamDeleted')
    h.peers.leaveTeam.mockClear()
    h.peers.isDeletingCurrentTeam.mockReturnValue(true)
    h.frame('team_deleted', {})
    expect(h.peers.leaveTeam).not.toHaveBeenCalled()
  })
})

describe('reactions', () => {
  it('a second tap takes the reaction back (DELETE); another emoji moves it (PUT)', async () => {
    const h = await loaded(1)
    await h.store.setReaction('c1-m1', '👍')
    expect(h.store.myReaction('c1-m1')).toBe('👍')
    await h.store.setReaction('c1-m1', '🎉')
    expect(h.store.findMessage('c1-m1')!.reactions).toEqual([{ emoji: '🎉', count: 1, reacted: true, users: [{ id: ME, name: 'Me', avatar_url: null }] }])
    await h.store.setReaction('c1-m1', '🎉')
    expect(h.store.findMessage('c1-m1')!.reactions).toEqual([])
    expect(h.service.requests.filter((r) => r.endsWith('/reaction'))).toHaveLength(3)
  })

  it('a reaction the service refuses is rolled back', async () => {
    const h = await loaded(1)
    h.service.script('/reaction', () => {
      throw httpFailure(403, '{"error":"no"}')
    })
    await expect(h.store.setReaction('c1-m1', '👍')).rejects.toThrow()
    expect(h.store.findMessage('c1-m1')!.reactions ?? []).toEqual([])
  })

  it('two reactions by the same person within five minutes notify once; the own emoji stays marked', async () => {
    const h = await loaded(1)
    h.window.foreground = false
    h.window.engaged = false
    h.store.findMessage('c1-m1')!.sender_id = ME
    const frame = (emoji: string) => ({
      channel_id: 'c1', message_id: 'c1-m1', actor_id: 'u-bo', actor_emoji: emoji, actor_name: 'Bo', message_author_id: ME,
      reactions: [{ emoji, count: 1, users: [{ id: 'u-bo', name: 'Bo' }] }],
    })
    h.frame('message_reactions', frame('👍'))
    h.frame('message_reactions', frame('🎉'))
    expect(h.peers.notifyReaction).toHaveBeenCalledTimes(1)
    expect(h.peers.notifyReaction).toHaveBeenCalledWith(expect.objectContaining({ actorName: 'Bo', emoji: '👍', messageId: 'c1-m1' }))
    expect(h.store.findMessage('c1-m1')!.reactions![0].reacted).toBe(false)
  })
})

describe('arrivals for the inbox that no badge counts', () => {
  const reaction = (fields: Record<string, unknown>) => ({
    channel_id: 'c1', message_id: 'c1-m1', actor_id: 'u-bo', actor_emoji: '👍', actor_name: 'Bo', message_author_id: ME,
    reactions: [{ emoji: '👍', count: 1, users: [{ id: 'u-bo', name: 'Bo' }] }], ...fields,
  })
  it.each([
    { name: 'a reaction to the user\'s message', type: 'message_reactions', payload: reaction({}), arrivals: 1 },
    { name: 'a reaction taken back', type: 'message_reactions', payload: reaction({ actor_emoji: undefined, reactions: [] }), arrivals: 0 },
    { name: 'a reaction to someone else\'s message', type: 'message_reactions', payload: reaction({ message_author_id: 'u-cy' }), arrivals: 0 },
    { name: 'the user\'s own reaction', type: 'message_reactions', payload: reaction({ actor_id: ME, message_author_id: ME }), arrivals: 0 },
    { name: 'a thread reply by someone else', type: 'new_message', payload: logMessage('c1', 2, { thread_root_id: 'c1-m1' }), arrivals: 1 },
    { name: 'the user\'s own thread reply', type: 'new_message', payload: logMessage('c1', 2, { thread_root_id: 'c1-m1', sender_id: ME }), arrivals: 0 },
    { name: 'a plain channel message', type: 'new_message', payload: logMessage('c1', 2), arrivals: 0 },
    {
      name: 'a thread reply mentioning the user (the badge counts it)',
      type: 'new_message',
      payload: logMessage('c1', 2, { thread_root_id: 'c1-m1', mentions: [{ kind: 'user', user_id: ME }] as never }),
      arrivals: 0,
    },
  ])('$name: $arrivals', async ({ type, payload, arrivals }) => {
    const h = await loaded(1)
    h.store.findMessage('c1-m1')!.sender_id = ME
    h.frame(type, payload)
    expect(h.peers.noteInboxArrival).toHaveBeenCalledTimes(arrivals)
  })
})

describe('notifications of new messages', () => {
  it('the same message live and again through the catch-up notifies once', async () => {
    const h = await loaded(5)
    h.window.foreground = false
    h.window.engaged = false
    h.service.add('c1', 6, 6)
    h.frame('new_message', logMessage('c1', 6))
    await h.store.syncMissedMessages()
    expect(h.peers.notifyMessage).toHaveBeenCalledTimes(1)
  })

  it('a message in the viewed channel while engaged marks it read; unfocused, the desktop is told', async () => {
    const h = await loaded(1)
    h.store.setViewingChannel('c1')
    h.frame('new_message', logMessage('c1', 2))
    expect(h.peers.markChannelRead).toHaveBeenCalledWith('c1')
    expect(h.peers.messageAlert).not.toHaveBeenCalled()
    h.window.foreground = false
    h.window.engaged = false
    h.frame('new_message', logMessage('c1', 3))
    expect(h.peers.notifyMessage).toHaveBeenCalledWith(expect.objectContaining({ channelId: 'c1', senderName: 'Bo', threadRootId: '' }))
  })

  it.each([
    { name: 'nothing older unread: the channel is read', lastRead: 1, latest: 1, marked: true },
    { name: 'an older channel message unread: it stays unread', lastRead: 1, latest: 2, marked: false },
  ])('a reply arriving in the open thread while the chat screen is hidden ($name)', async ({ lastRead, latest, marked }) => {
    const h = await loaded(2)
    h.store.setViewingChannel('')
    h.store.setViewingThread('c1-m1')
    h.peers.lastReadSeq.mockReturnValue(lastRead)
    h.peers.latestSeq.mockReturnValue(latest)
    h.frame('new_message', logMessage('c1', 3, { thread_root_id: 'c1-m1' }))
    expect(h.peers.markChannelRead.mock.calls).toEqual(marked ? [['c1']] : [])
    expect(h.peers.messageAlert).not.toHaveBeenCalled()
  })

  it('a member removal the user made, posted under the user’s name in another channel, does not mark it read', async () => {
    const h = await loaded(2)
    h.store.setViewingChannel('c2')
    h.store.setViewingThread('c1-m1')
    h.frame('new_message', logMessage('c1', 3, { kind: 'member_removed', sender_id: ME, sender_name: 'Me', event_user_id: 'u-bo', event_user_name: 'Bo' }))
    expect(h.peers.markChannelRead).not.toHaveBeenCalled()
    expect(h.peers.messageAlert).not.toHaveBeenCalled()
  })

  it('a workspace notification of a direct mention shows the sender as the channel', async () => {
    const h = await loaded(1)
    h.window.foreground = false
    h.frame('workspace_notification', {
      team_id: 'team-9', team_name: 'Nine', channel_id: 'd1', channel_kind: 'direct', channel_name: 'x',
      sender_name: 'Cy', message_id: 'm-9', preview: 'hi', type: 'mention',
    })
    expect(h.peers.noteUnread).toHaveBeenCalledWith('team-9')
    expect(h.peers.notifyMessage).toHaveBeenCalledWith(expect.objectContaining({
      teamId: 'team-9', workspaceName: 'Nine', channelName: 'Cy', isMention: true, isDirect: true, message: { id: 'm-9', content: 'hi' },
    }))
  })

  it('missed messages notify once, on the newest that mentions the user', async () => {
    const h = await loaded(5)
    h.window.foreground = false
    h.window.engaged = false
    h.service.add('c1', 6, 9, (s) => (s === 7 ? { mentions: [{ kind: 'user', user_id: ME, start_offset: 0, length: 3 }] } : {}))
    await h.store.syncMissedMessages()
    expect(h.peers.notifyMessage).toHaveBeenCalledTimes(1)
    expect(h.peers.notifyMessage).toHaveBeenCalledWith(expect.objectContaining({ isMention: true, message: expect.objectContaining({ id: 'c1-m7' }) }))
  })
})

describe('what shows the list', () => {
  it('hears of live messages, pages, in-place updates and removals', async () => {
    const h = await loaded(3)
    const shown = computed(() => h.store.messages.map((m) => `${m.seq}:${m.read_by?.length ?? 0}:${m.reply_count ?? 0}`).join(' '))
    expect(shown.value).toBe('1:0:0 2:0:0 3:0:0')
    h.frame('new_message', logMessage('c1', 4))
    expect(shown.value).toBe('1:0:0 2:0:0 3:0:0 4:0:0')
    h.frame('read_receipt', { channel_id: 'c1', message_id: 'c1-m2', user_id: 'u-cy' })
    expect(shown.value).toBe('1:0:0 2:1:0 3:0:0 4:0:0')
    h.service.add('c1', 4, 6)
    h.service.log.get('c1')![2].reply_count = 5
    await h.store.syncMissedMessages()
    expect(shown.value).toBe('1:0:0 2:1:0 3:0:5 4:0:0 5:0:0 6:0:0')
    h.frame('message_deleted', { channel_id: 'c1', message_id: 'c1-m1' })
    expect(shown.value).toBe('2:1:0 3:0:5 4:0:0 5:0:0 6:0:0')
  })
})
