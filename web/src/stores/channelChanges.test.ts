import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useChannelsStore } from './channels'
import { plugChatPeers } from './chatPeers'
import { channel, direct, fakeService, fakeSocket, ME, settle, signedInWithTeams } from './testing/teamStoreFixture'

const socket = vi.hoisted(() => ({ current: null as ReturnType<typeof import('./testing/teamStoreFixture').fakeSocket> | null }))
vi.mock('@/services/socket/teamSocket', async (original) => ({
  ...(await original<typeof import('@/services/socket/teamSocket')>()),
  onSocketMessage: (listener: never) => socket.current!.module.onSocketMessage(listener),
  dropSocketQueue: () => undefined,
}))
vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined) }))

let service: ReturnType<typeof fakeService>
const chat = { dropChannel: vi.fn(), resetMessages: vi.fn() }
const member = (user_id: string) => ({ user_id, display_name: user_id, phone: '', avatar_url: null, role: 'member' as const })
const rooms = () => [channel('general', { is_default: true }), channel('random', { member_count: 3 })]

beforeEach(async () => {
  await signedInWithTeams()
  socket.current = fakeSocket()
  service = fakeService()
  chat.dropChannel.mockClear()
  plugChatPeers(chat)
})

afterEach(() => vi.restoreAllMocks())

describe('leaving a channel for good', () => {
  it.each([
    { name: 'deleting it', path: '/teams/t1/channels/random', run: (s: ReturnType<typeof useChannelsStore>) => s.deleteChannel('t1', 'random') },
    {
      name: 'removing oneself',
      path: `/teams/t1/channels/random/members/${ME}`,
      run: (s: ReturnType<typeof useChannelsStore>) => s.removeMember('t1', 'random', ME),
    },
  ])('$name drops its messages from the chat store and the cache, and selects the default', async ({ path, run }) => {
    const channels = useChannelsStore()
    channels.channels = rooms()
    await channels.switchChannel('t1', 'random')
    service.answer(path, null, 204, 'DELETE')
    await run(channels)
    expect(chat.dropChannel).toHaveBeenCalledWith('random')
    expect([channels.byId('random'), channels.activeChannelId]).toEqual([null, 'general'])
  })

  it('a refused delete keeps the channel and its messages', async () => {
    const channels = useChannelsStore()
    channels.channels = rooms()
    service.answer('/teams/t1/channels/random', { error: 'Only channel admins can do that' }, 403, 'DELETE')
    await expect(channels.deleteChannel('t1', 'random')).rejects.toThrow()
    expect(chat.dropChannel).not.toHaveBeenCalled()
    expect(channels.byId('random')).not.toBeNull()
  })
})

describe('overlapping optimistic edits of one channel', () => {
  const path = (what: string) => `/teams/t1/channels/dm-ann/${what}`
  it.each([
    { failing: 'pin', passing: 'hide', kept: { hidden_at: expect.any(String) }, restored: { pinned_at: null, pin_position: null } },
    { failing: 'hide', passing: 'pin', kept: { pinned_at: expect.any(String) }, restored: { hidden_at: null } },
  ])('a refused $failing puts back only its own fields; the $passing that went through stays', async ({ failing, passing, kept, restored }) => {
    const channels = useChannelsStore()
    channels.channels = [direct('dm-ann', 'ann')]
    // The service's record for the passing edit: it knows nothing of the other edit, still pending.
    const granted = direct('dm-ann', 'ann', passing === 'pin' ? { pinned_at: 'server', pin_position: 0 } : { hidden_at: 'server' })
    service.answer(path(failing), { error: 'refused' }, 500, 'PUT')
    service.answer(path(passing), { channel: granted }, 200, 'PUT')
    service.hold(path(failing), 'PUT')
    service.hold(path(passing), 'PUT')
    const pin = channels.setPinned('t1', 'dm-ann', true)
    const hide = channels.setDirectHidden('t1', 'dm-ann', true)
    const [first, second] = failing === 'pin' ? [pin, hide] : [hide, pin]
    // The passing one answers while the failing one is still out: the failing edit's fields survive it.
    service.release(path(passing), 'PUT')
    await second
    expect(channels.byId('dm-ann')).toMatchObject({ pinned_at: expect.any(String), hidden_at: expect.any(String) })
    service.release(path(failing), 'PUT')
    await expect(first).rejects.toThrow('refused')
    expect(channels.byId('dm-ann')).toMatchObject({ ...kept, ...restored })
  })
})

describe('member counts', () => {
  it.each([
    { name: 'adding a new member', answer: ['me', 'bob', 'cat', 'dan'], count: 4 },
    { name: 'adding someone already in (a double click)', answer: ['me', 'bob', 'cat'], count: 3 },
  ])('$name: the count is the service list, not a local +1', async ({ answer, count }) => {
    const channels = useChannelsStore()
    channels.channels = rooms()
    service.answer('/teams/t1/channels/random/members', { members: answer.map(member) }, 200, 'POST')
    await channels.addMember('t1', 'random', 'dan')
    await channels.addMember('t1', 'random', 'dan')
    expect(channels.byId('random')!.member_count).toBe(count)
    expect(channels.membersByChannel.random).toHaveLength(count)
  })

  it('removing a member twice lowers the count once', async () => {
    const channels = useChannelsStore()
    channels.channels = rooms()
    channels.membersByChannel = { random: ['me', 'bob', 'cat'].map(member) }
    service.answer('/teams/t1/channels/random/members/bob', null, 204, 'DELETE')
    await channels.removeMember('t1', 'random', 'bob')
    await channels.removeMember('t1', 'random', 'bob')
    await settle()
    expect(channels.byId('random')!.member_count).toBe(2)
    expect(chat.dropChannel).not.toHaveBeenCalled()
  })
})
