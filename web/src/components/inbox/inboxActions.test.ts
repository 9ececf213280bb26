import { describe, expect, it } from 'vitest'
import type { InboxItem } from '@/stores/feedRecords'
import { inboxItemRoute } from './inboxActions'

const CH = 'c0000000-0000-4000-8000-000000000001'
const ROOT = 'a0000000-0000-4000-8000-000000000001'
const MSG = 'b0000000-0000-4000-8000-000000000001'
const item = (over: Partial<InboxItem>): InboxItem => ({
  cursor_id: 'x',
  kind: 'mention',
  event_at: '2026-01-01T00:00:00Z',
  is_unread: true,
  channel_id: CH,
  channel_name: 'general',
  actor_id: 'u',
  actor_name: 'Dara',
  message_id: MSG,
  ...over,
})

describe('inboxItemRoute', () => {
  it.each([
    ['a thread reply opens its thread', item({ kind: 'thread_reply', thread_root_id: ROOT }), false, `/chat/thread/${ROOT}`, { channel: CH, message: MSG }],
    ['a mention inside a thread opens the thread', item({ kind: 'mention', thread_root_id: ROOT }), false, `/chat/thread/${ROOT}`, { channel: CH, message: MSG }],
    ['a reaction inside a thread opens the thread', item({ kind: 'reaction', thread_root_id: ROOT }), true, `/chat/thread/${ROOT}`, { channel: CH, message: MSG }],
    ['a channel mention opens the channel', item({ kind: 'mention', thread_root_id: null }), false, `/chats/${CH}`, { message: MSG }],
    ['a direct reaction opens the direct message', item({ kind: 'reaction' }), true, `/dm/${CH}`, { message: MSG }],
    ['a reaction on a thread root opens the channel', item({ kind: 'reaction', thread_root_id: MSG }), false, `/chats/${CH}`, { message: MSG }],
  ])('%s', (_name, it_, direct, path, query) => {
    expect(inboxItemRoute(it_, direct)).toEqual({ path, query })
  })
})
