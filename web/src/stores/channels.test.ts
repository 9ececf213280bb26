import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { NetworkError } from '@/services/api'
import { useActivityStore } from './activity'
import { useChannelsStore } from './channels'
import { plugChatPeers } from './chatPeers'
import { channel, direct, fakeService, fakeSocket, ME, settle, signedInWithTeams } from './testing/teamStoreFixture'
import { useUnreadStore } from './unread'
import { useWorkspacesStore } from './workspaces'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  dropSocketQueue: () => undefined,
}))
vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined) }))

let service: ReturnType<typeof fakeService>
const chat = { dropChannel: vi.fn(), resetMessages: vi.fn() }
const ids = (list: Array<{ id: string }>) => list.map((c) => c.id)
const t1Rooms = [channel('general', { is_default: true, last_message_seq: 4 }), channel('random', { last_message_seq: 2 })]
const t2Rooms = [2, 1].map((n) => channel(`t2-room${n}`, { team_id: 't2', last_message_seq: 9 }))

beforeEach(async () => {
  await signedInWithTeams()
  socket.current = fakeSocket()
  service = fakeService()
  service.answer('/teams/t1/channels', { channels: t1Rooms })
  service.answer('/teams/t1/dms', { channels: [direct('dm-ann', 'ann', { last_message_seq: 1 })] })
  service.answer('/teams/t2/channels', { channels: t2Rooms })
  service.answer('/teams/t2/dms', { channels: [] })
  chat.dropChannel.mockClear()
  chat.resetMessages.mockClear()
  plugChatPeers(chat)
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('loading', () => {
  it('takes rooms and directs, stores the list, and counts unread messages', async () => {
    const channels = useChannelsStore()
    await channels.loadChannels('t1')
    await channels.ensureDirects('t1')
    expect([channels.ready, channels.directsReady, channels.loading, channels.error]).toEqual([true, true, false, ''])
    expect(ids(channels.channels)).toEqual(['general', 'random', 'dm-ann'])
    expect(ids(JSON.parse((await getPref(`halvoren_channels:t1:${ME}`))!))).toEqual(['general', 'random', 'dm-ann'])
    expect(useUnreadStore().tabBadges).toMatchObject({ '/home': 6, '/dm': 1 })
  })

  it('late answers of the old team are dropped after a switch', async () => {
    const channels = useChannelsStore()
    service.hold('/teams/t1/channels')
    service.hold('/teams/t1/channels/general/members')
    const oldLoad = channels.loadChannels('t1')
    const oldMembers = channels.loadMembers('t1', 'general')
    await settle()
    await useWorkspacesStore().switchTo('t2')
    await channels.loadChannels('t2')
    await channels.ensureDirects('t2')
    service.answer('/teams/t1/channels/general/members', { members: [{ user_id: 'x', display_name: 'X', role: 'member' }] })
    service.release('/teams/t1/channels')
    service.release('/teams/t1/channels/general/members')
    await Promise.all([oldLoad, oldMembers])
    await settle()
    expect(ids(channels.channels)).toEqual(['t2-room2', 't2-room1'])
    expect(channels.membersByChannel).toEqual({})
    expect(Object.keys(useUnreadStore().latestSeq).sort()).toEqual(['t2-room1', 't2-room2'])
    expect(await getPref(`halvoren_channels:t2:${ME}`)).not.toContain('general')
  })

  it('a room list carrying a direct conversation or a channel of another team does not take it', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    service.answer('/teams/t1/channels', { channels: [...t1Rooms, direct('dm-ann', 'ann'), channel('stray', { team_id: 't2' })] })
    const channels = useChannelsStore()
    await channels.loadChannels('t1')
    await channels.ensureDirects('t1')
    expect(ids(channels.channels)).toEqual(['general', 'random', 'dm-ann'])
  })

  it.each([
    { name: 'a lost connection', failure: new NetworkError(), error: 'errors.offline' },
    { name: 'a refusal', failure: null, error: 'Not a member' },
  ])('a foreground load shows $name; a background one shows nothing', async ({ failure, error }) => {
    if (failure) service.fail('/teams/t1/channels', failure)
    else service.answer('/teams/t1/channels', { error: 'Not a member' }, 403)
    const channels = useChannelsStore()
    await expect(channels.loadChannels('t1', { background: true })).rejects.toThrow()
    expect(channels.error).toBe('')
    await expect(channels.loadChannels('t1')).rejects.toThrow()
    expect([channels.error, channels.loading]).toEqual([error, false])
  })

  it('a stored active channel the user has left gives way to the default channel, which is stored', async () => {
    await setPref(`halvoren_active_channel:t1:${ME}`, 'left')
    service.answer('/teams/t1/channels', { channels: [...t1Rooms, channel('left', { is_member: false })] })
    const channels = useChannelsStore()
    await channels.restoreActive('t1')
    expect(channels.activeChannelId).toBe('')
    channels.activeChannelId = 'left'
    await channels.loadChannels('t1')
    await settle()
    expect(channels.activeChannelId).toBe('general')
    expect(await getPref(`halvoren_active_channel:t1:${ME}`)).toBe('general')
  })

  it('restores the cached list before the service answers, keeping only records that pass the check', async () => {
    const cached = [t1Rooms[0], { ...t1Rooms[1], role: 'boss' }, { ...channel('x'), kind: 'voice' }]
    await setPref(`halvoren_channels:t1:${ME}`, JSON.stringify(cached))
    await setPref(`halvoren_active_channel:t1:${ME}`, 'random')
    const channels = useChannelsStore()
    await channels.restoreOffline('t1')
    expect(ids(channels.channels)).toEqual(['general'])
    expect(channels.activeChannelId).toBe('general')
    expect(useUnreadStore().countFor('general')).toBe(4)
  })
})

describe('optimistic changes', () => {
  const pinned = channel('random', { pinned_at: '2026-01-01T00:00:00Z', pin_position: 3, notify_level: 'mentions' })
  const minus = channel('p-minus', { pinned_at: '2026-01-01T00:00:00Z', pin_position: -1 })
  const hiddenDm = direct('dm-ann', 'ann')

  const cases = [
    {
      name: 'pin',
      path: '/teams/t1/channels/general/pin',
      method: 'PUT',
      run: (s: ReturnType<typeof useChannelsStore>) => s.setPinned('t1', 'general', true),
      during: (s: ReturnType<typeof useChannelsStore>) => [s.byId('general')!.pin_position, ids(s.pinned)[0]],
      expectedDuring: [-2, 'general'],
    },
    {
      name: 'hide',
      path: '/teams/t1/channels/dm-ann/hide',
      method: 'PUT',
      run: (s: ReturnType<typeof useChannelsStore>) => s.setDirectHidden('t1', 'dm-ann', true),
      during: (s: ReturnType<typeof useChannelsStore>) => ids(s.hiddenDirects),
      expectedDuring: ['dm-ann'],
    },
    {
      name: 'reorder',
      path: '/teams/t1/pinned-channels/order',
      method: 'PUT',
      run: (s: ReturnType<typeof useChannelsStore>) => s.reorderPinned('t1', ['random', 'p-minus']),
      during: (s: ReturnType<typeof useChannelsStore>) => ids(s.pinned),
      expectedDuring: ['random', 'p-minus'],
    },
    {
      name: 'notify level',
      path: '/teams/t1/channels/random/notify',
      method: 'PUT',
      run: (s: ReturnType<typeof useChannelsStore>) => s.setNotifyLevel('t1', 'random', 'none'),
      during: (s: ReturnType<typeof useChannelsStore>) => s.byId('random')!.notify_level,
      expectedDuring: 'none',
    },
  ]

  it.each(cases)('a refused $name puts the old record back exactly, stores it and tells the caller', async ({ path, method, run, during, expectedDuring }) => {
    const channels = useChannelsStore()
    const before = [channel('general', { is_default: true }), pinned, minus, hiddenDm]
    channels.channels = before
    service.answer(path, { error: 'refused' }, 500, method)
    service.hold(path, method)
    const change = run(channels)
    expect(during(channels)).toEqual(expectedDuring)
    service.release(path, method)
    await expect(change).rejects.toThrow('refused')
    expect(channels.channels).toEqual(before)
    await settle()
    expect(JSON.parse((await getPref(`halvoren_channels:t1:${ME}`))!)).toEqual(before)
  })

  it('a granted pin takes the service record', async () => {
    const channels = useChannelsStore()
    channels.channels = [channel('general')]
    service.answer('/teams/t1/channels/general/pin', { channel: channel('general', { pinned_at: 'server', pin_position: 0 }) }, 200, 'PUT')
    await channels.setPinned('t1', 'general', true)
    expect(channels.byId('general')).toMatchObject({ pinned_at: 'server', pin_position: 0 })
  })
})

describe('membership frames', () => {
  async function loaded() {
    const channels = useChannelsStore()
    await channels.loadChannels('t1')
    await channels.switchChannel('t1', 'random')
    channels.subscribe()
    return channels
  }

  it('"removed" for the user on the active channel drops its messages and selects the default channel', async () => {
    const channels = await loaded()
    useActivityStore().apply({ channel_id: 'random', user_id: 'bob', user_name: 'Bob', kind: 'typing', state: 'start' })
    socket.current!.receive('channel_membership_changed', { channel_id: 'random', user_id: ME, action: 'removed' })
    await settle()
    expect(chat.dropChannel).toHaveBeenCalledWith('random')
    expect(channels.byId('random')).toBeNull()
    expect(channels.activeChannelId).toBe('general')
    expect(useActivityStore().actorsFor('random')).toEqual([])
    expect('random' in useUnreadStore().latestSeq).toBe(false)
    expect(await getPref(`halvoren_active_channel:t1:${ME}`)).toBe('general')
  })

  it.each([
    { action: 'added', listed: () => [...t1Rooms, channel('new')], id: 'new', seen: { id: 'new' } },
    { action: 'updated', listed: () => t1Rooms.map((c) => (c.id === 'random' ? { ...c, name: 'launch', description: 'Launch week', is_archived: true } : c)), id: 'random', seen: { name: 'launch', description: 'Launch week', is_archived: true } },
  ])('"$action" for the user reloads the list, then resets the channel messages', async ({ action, listed, id, seen }) => {
    await loaded()
    service.answer('/teams/t1/channels', { channels: listed() })
    socket.current!.receive('channel_membership_changed', { channel_id: id, user_id: ME, action })
    await settle()
    expect(useChannelsStore().byId(id)).toMatchObject(seen)
    expect(chat.resetMessages).toHaveBeenCalledWith(id)
  })

  it('a change for another user reloads that channel member list only when it is held', async () => {
    const channels = await loaded()
    service.answer('/teams/t1/channels/general/members', { members: [{ user_id: 'bob', display_name: 'Bob', role: 'member' }] })
    await channels.loadMembers('t1', 'general')
    const before = service.calls.length
    socket.current!.receive('channel_membership_changed', { channel_id: 'random', user_id: 'bob', action: 'added' })
    socket.current!.receive('channel_membership_changed', { channel_id: 'general', user_id: 'bob', action: 'added' })
    await settle()
    expect(service.calls.slice(before).map((c) => c.path)).toEqual(['/teams/t1/channels/general/members'])
  })

  it.each([
    { name: 'no channel', payload: { user_id: ME, action: 'removed' } },
    { name: 'a numeric channel', payload: { channel_id: 7, user_id: ME, action: 'removed' } },
  ])('a frame with $name is ignored with a line', async ({ payload }) => {
    const channels = await loaded()
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    const before = [...channels.channels]
    socket.current!.receive('channel_membership_changed', payload)
    await settle()
    expect(channels.channels).toEqual(before)
    expect(warn.mock.calls[0][0]).toMatch(/^\[ws\] ignored channel_membership_changed/)
  })

  it('listens once however many screens subscribe, until the last one leaves', () => {
    const channels = useChannelsStore()
    const removers = [channels.subscribe(), channels.subscribe(), channels.subscribe()]
    expect(socket.current!.listeners.size).toBe(1)
    removers[0]()
    removers[0]()
    removers[1]()
    expect(socket.current!.listeners.size).toBe(1)
    removers[2]()
    expect(socket.current!.listeners.size).toBe(0)
  })
})

describe('direct conversations', () => {
  const person = { id: 'zoe', display_name: 'Zoe', avatar_url: null, is_active: true }

  it('a person without a conversation starts a draft; sending first creates it, makes it active and stores the list', async () => {
    const channels = useChannelsStore()
    await channels.loadChannels('t1')
    await channels.switchChannel('t1', 'general')
    expect(await channels.enterDirect('t1', person)).toBe('')
    expect([channels.activeChannelId, channels.isDraftDirect, channels.activeName]).toEqual(['', true, 'Zoe'])
    service.answer('/teams/t1/dms', { channel: direct('dm-zoe', 'zoe') }, 200, 'POST')
    expect(await channels.ensureActiveChannel()).toBe('dm-zoe')
    expect([channels.activeChannelId, channels.isDraftDirect, channels.pathFor('dm-zoe')]).toEqual(['dm-zoe', false, '/dm/dm-zoe'])
    await settle()
    expect(await getPref(`halvoren_channels:t1:${ME}`)).toContain('dm-zoe')
  })

  it('a person with a conversation enters it', async () => {
    const channels = useChannelsStore()
    await channels.loadChannels('t1')
    expect(await channels.enterDirect('t1', { ...person, id: 'ann' })).toBe('dm-ann')
    expect(channels.activeChannelId).toBe('dm-ann')
  })

  it.each([
    { name: 'an archived room', fields: { is_archived: true }, draft: null, post: false, reply: false },
    { name: 'an announcement room as a member', fields: { kind: 'announcement' as const }, draft: null, post: false, reply: true },
    { name: 'an announcement room as its admin', fields: { kind: 'announcement' as const, role: 'admin' as const }, draft: null, post: true, reply: true },
    { name: 'a draft with a removed person', fields: {}, draft: { ...person, is_active: false }, post: false, reply: false },
  ])('in $name the user may post: $post, reply: $reply', ({ fields, draft, post, reply }) => {
    const channels = useChannelsStore()
    channels.channels = [channel('c', fields)]
    channels.activeChannelId = 'c'
    if (draft) channels.startDirectDraft(draft)
    expect([channels.canPostInActive, channels.canReplyInActiveThread]).toEqual([post, reply])
  })

  it('renames and removes a peer everywhere it shows', async () => {
    const channels = useChannelsStore()
    channels.channels = [direct('dm-ann', 'ann')]
    channels.membersByChannel = { general: [{ user_id: 'ann', display_name: 'Ann', phone: '', avatar_url: null, role: 'member' }] }
    channels.setPeerName('ann', 'Annie')
    channels.markPeerRemoved('ann')
    expect(channels.byId('dm-ann')!.peer).toMatchObject({ display_name: 'Annie', is_active: false })
    expect(channels.membersByChannel.general[0].display_name).toBe('Annie')
  })
})

describe('notes from the chat store', () => {
  it.each([
    { name: 'a newer message', message: { id: 'm5', seq: 5, created_at: 't5' }, seq: 5 },
    { name: 'an older message', message: { id: 'm2', seq: 2, created_at: 't2' }, seq: 3 },
    { name: 'a thread reply', message: { id: 'm9', seq: 9, created_at: 't9', thread_root_id: 'r' }, seq: 3 },
    { name: 'a message without a seq', message: { id: 'mx', created_at: 'tx' }, seq: 3 },
  ])('$name leaves the last message at seq $seq', ({ message, seq }) => {
    const channels = useChannelsStore()
    channels.channels = [channel('c', { last_message: { id: 'm3', seq: 3, created_at: 't3' } as never })]
    channels.noteLastMessage('c', message)
    expect(channels.byId('c')!.last_message!.seq).toBe(seq)
  })

  it('marks the last message read by the peer but not by its sender', () => {
    const channels = useChannelsStore()
    channels.channels = [direct('d', 'ann', { last_message: { id: 'm3', seq: 3, created_at: 't', sender_id: ME, is_read: false } as never })]
    channels.noteLastMessageRead('d', 'm3', ME)
    expect(channels.byId('d')!.last_message!.is_read).toBe(false)
    channels.noteLastMessageRead('d', 'm3', 'ann')
    expect(channels.byId('d')!.last_message!.is_read).toBe(true)
  })
})

describe('changes that leave the list to the next load', () => {
  it.each([
    { name: 'archiving the active channel', fields: { is_archived: true }, active: 'general' },
    { name: 'renaming the active channel', fields: { name: 'renamed' }, active: 'random' },
  ])('$name: the active channel becomes $active', async ({ fields, active }) => {
    const channels = useChannelsStore()
    channels.channels = [...t1Rooms]
    await channels.switchChannel('t1', 'random')
    service.answer('/teams/t1/channels/random', { channel: { ...t1Rooms[1], ...fields } }, 200, 'PATCH')
    const answer = await channels.updateChannel('t1', 'random', fields)
    expect(channels.byId('random')).toEqual(answer)
    expect(channels.activeChannelId).toBe(active)
  })

  it('removing the signed-in user from the active channel forgets it and selects the default; another member lowers the count', async () => {
    const channels = useChannelsStore()
    channels.channels = [...t1Rooms]
    channels.membersByChannel = { random: [{ user_id: 'bob', display_name: 'Bob', phone: '', avatar_url: null, role: 'member' }] }
    await channels.switchChannel('t1', 'random')
    for (const user of ['bob', ME]) service.answer(`/teams/t1/channels/random/members/${user}`, null, 204, 'DELETE')
    await channels.removeMember('t1', 'random', 'bob')
    expect([channels.byId('random')!.member_count, channels.membersByChannel.random]).toEqual([2, []])
    await channels.removeMember('t1', 'random', ME)
    expect([channels.byId('random'), channels.activeChannelId]).toEqual([null, 'general'])
  })
})
