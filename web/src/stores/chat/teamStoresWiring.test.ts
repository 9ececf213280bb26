import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { useChannelsStore } from '@/stores/channels'
import { chatPeers } from '@/stores/chatPeers'
import { channel, fakeService, ME } from '@/stores/testing/teamStoreFixture'
import { signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useUnreadStore } from '@/stores/unread'
import { useWorkspacesStore } from '@/stores/workspaces'
import { logMessage } from './testing/fakeService'
import { freshStore } from './testing/chatHarness'
import { teamPeers } from './teamPeers'
import { plugTeamStores } from './teamStoresWiring'

vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined) }))

beforeEach(async () => {
  await signedInWithTeams()
  const service = fakeService()
  service.answer('/teams/t1/channels', { channels: [channel('general', { is_default: true, last_message_seq: 4 })] })
  service.answer('/teams/t1/dms', { channels: [] })
  await useChannelsStore().loadChannels('t1')
  useChannelsStore().activeChannelId = 'general'
  plugTeamStores()
})

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

describe('the chat store among the team stores', () => {
  it('reads the current team, the user and the active channel from them', () => {
    const h = freshStore({ teamStores: teamPeers })
    expect([h.store.teamId, h.store.teamName, h.store.userId, h.store.isOwner]).toEqual(['t1', 'One', ME, false])
    expect(h.deps.peers.activeChannelId()).toBe('general')
  })

  it('a live message updates the channel list and the unread counts; a read receipt marks the last message read', () => {
    const h = freshStore({ teamStores: teamPeers })
    h.frame('new_message', logMessage('general', 5, { sender_id: 'u2' }))
    expect(useChannelsStore().byId('general')!.last_message).toMatchObject({ seq: 5, sender_id: 'u2' })
    expect(useUnreadStore().latestSeq.general).toBe(5)
    h.frame('new_message', logMessage('general', 6, { sender_id: ME }))
    h.frame('read_receipt', { channel_id: 'general', message_id: 'general-m6', user_id: 'u2' })
    expect(useChannelsStore().byId('general')!.last_message).toMatchObject({ id: 'general-m6', is_read: true })
  })

  it('another team’s message raises that team’s unread mark', () => {
    const h = freshStore({ teamStores: teamPeers })
    h.frame('workspace_notification', { team_id: 't2', team_name: 'Two', channel_id: 'x', sender_name: 'Bo', message_id: 'm', preview: 'hi' })
    expect(useWorkspacesStore().list.find((t) => t.id === 't2')!.unread).toBe(1)
  })

  it('a channel the team stores drop or reset is dropped or emptied in the chat store', () => {
    const h = freshStore({ teamStores: teamPeers })
    h.frame('new_message', logMessage('general', 5, { sender_id: 'u2' }))
    h.frame('new_message', logMessage('random', 5, { sender_id: 'u2' }))
    chatPeers.dropChannel('random')
    chatPeers.resetMessages('general')
    expect(h.store.channelStates.has('random')).toBe(false)
    expect(h.store.channelStates.get('general')!.messages).toEqual([])
  })
})
