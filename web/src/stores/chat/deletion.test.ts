import { afterEach, describe, expect, it, vi } from 'vitest'
import { freshStore, ME, type Harness } from './testing/chatHarness'
import type { ChatMessage } from './messageModel'
import { Tombstones } from './tombstones'
import { logMessage } from './testing/fakeService'

afterEach(() => vi.restoreAllMocks())

const held = (h: Harness) => h.store.channelStates.get('c1')!.messages.map((m) => m.id)
const replies = (h: Harness, root: string) => h.store.channelStates.get('c1')!.threads[root]?.replies.map((m) => m.id) ?? []
const deletes = (h: Harness) => h.service.requests.filter((p) => p.includes('/messages/') && !p.endsWith('/thread'))

async function loaded() {
  const h = freshStore()
  h.service.add('c1', 1, 3)
  await h.store.loadHistory('c1')
  return h
}

describe('deleting a message', () => {
  it('asks the service to delete a stored message and removes it once done', async () => {
    const h = await loaded()
    await h.store.deleteMessage('c1-m2')
    expect(deletes(h)).toEqual(['/teams/team-1/channels/c1/messages/c1-m2'])
    expect(held(h)).toEqual(['c1-m1', 'c1-m3'])
  })

  it.each([
    { name: 'pending while the socket is down', fail: false },
    { name: 'refused by the service', fail: true },
  ])('a text that never reached the service is only discarded here, with its parked frame ($name)', async ({ fail }) => {
    const h = await loaded()
    h.socketOpen = false
    const m = (await h.store.sendText('never sent'))!
    if (fail) h.frame('error', { temp_id: m.id })
    await h.store.deleteMessage(m.id)
    expect(held(h)).toEqual(['c1-m1', 'c1-m2', 'c1-m3'])
    expect(h.queued).toEqual([])
    expect(h.discarded).toEqual([m.id])
    expect(deletes(h)).toEqual([])
  })

  it('a thread reply that never reached the service leaves the thread and its root count alone', async () => {
    const h = await loaded()
    h.service.script('/thread', () => ({ root: { ...logMessage('c1', 2), reply_count: 0 }, replies: [], has_more: false }))
    await h.store.loadThread('c1-m2', { channelId: 'c1' })
    h.socketOpen = false
    const m = h.store.sendThreadReply('c1-m2', 'draft reply')!
    expect(replies(h, 'c1-m2')).toEqual([m.id])
    await h.store.deleteMessage(m.id)
    expect(replies(h, 'c1-m2')).toEqual([])
    expect(h.store.findMessage('c1-m2')?.reply_count ?? 0).toBe(0)
    expect(h.discarded).toEqual([m.id])
    expect(deletes(h)).toEqual([])
  })

  it('a failed service delete keeps the message', async () => {
    const h = await loaded()
    h.service.offline = true
    await expect(h.store.deleteMessage('c1-m1')).rejects.toThrow()
    expect(held(h)).toEqual(['c1-m1', 'c1-m2', 'c1-m3'])
  })
})

describe('a deletion wins over what arrives after it', () => {
  const echoOf = (id: string, seq: number, fields: Partial<ChatMessage> = {}) =>
    logMessage('c1', seq, { sender_id: ME, sender_name: 'Me', temp_id: id, ...fields })

  it.each([
    { name: 'a text', inThread: false },
    { name: 'a thread reply', inThread: true },
  ])('$name sent online and deleted before its echo: the echo stays out and is deleted at the service', async ({ inThread }) => {
    const h = await loaded()
    h.service.script('/thread', () => ({ root: { ...logMessage('c1', 2), reply_count: 0 }, replies: [], has_more: false }))
    if (inThread) await h.store.loadThread('c1-m2', { channelId: 'c1' })
    const m = inThread ? h.store.sendThreadReply('c1-m2', 'wrong thread')! : (await h.store.sendText('wrong room'))!
    expect(h.sent).toHaveLength(1)
    await h.store.deleteMessage(m.id)

    // The service stored it before the delete: it echoes it as any sent message.
    h.service.add('c1', 4, 4, () => ({ sender_id: ME }))
    h.frame('new_message', echoOf(m.id, 4, inThread ? { thread_root_id: 'c1-m2', content: 'wrong thread' } : { content: 'wrong room' }))
    h.frame('new_message', echoOf(m.id, 4))

    expect(held(h)).toEqual(['c1-m1', 'c1-m2', 'c1-m3'])
    expect(replies(h, 'c1-m2')).toEqual([])
    expect(h.store.findMessage('c1-m2')?.reply_count ?? 0).toBe(0)
    expect(h.store.findMessage('c1-m4')).toBeNull()
    expect(deletes(h)).toEqual(['/teams/team-1/channels/c1/messages/c1-m4'])
    expect(h.peers.noteMessage).not.toHaveBeenCalledWith('c1', 4)
  })

  it('an echo deleted while the connection drops is deleted at the service once back online, and only then', async () => {
    const h = await loaded()
    const m = (await h.store.sendText('wrong room'))!
    await h.store.deleteMessage(m.id)
    h.service.add('c1', 4, 4, () => ({ sender_id: ME }))
    h.service.offline = true
    h.frame('new_message', echoOf(m.id, 4, { content: 'wrong room' }))
    const settle = () => new Promise((r) => setTimeout(r, 0))
    await settle()
    h.store.setConnection('connecting')
    h.service.offline = false
    h.store.setConnection('online')
    await settle()
    h.store.setConnection('connecting')
    h.store.setConnection('online')
    await settle()
    const path = '/teams/team-1/channels/c1/messages/c1-m4'
    expect(deletes(h)).toEqual([path, path])
    expect(held(h)).toEqual(['c1-m1', 'c1-m2', 'c1-m3'])
  })

  it('another member\'s message carrying the same temp id is not taken for the deleted one', async () => {
    const h = await loaded()
    const m = (await h.store.sendText('mine'))!
    await h.store.deleteMessage(m.id)
    h.frame('new_message', logMessage('c1', 4, { temp_id: m.id }))
    expect(held(h)).toEqual(['c1-m1', 'c1-m2', 'c1-m3', 'c1-m4'])
    expect(deletes(h)).toEqual([])
  })

  const deleteHere = (h: Harness) => h.store.deleteMessage('c1-m2')
  const deletedByFrame = async (h: Harness) => h.frame('message_deleted', { channel_id: 'c1', message_id: 'c1-m2' })
  const lateFrame = async (h: Harness) => h.frame('new_message', logMessage('c1', 2))
  const earlierPage = async (h: Harness) => void h.store.mergeMessages([logMessage('c1', 2), logMessage('c1', 4)], 'c1')
  it.each([
    { name: 'deleted here, then a late live frame', remove: deleteHere, arrive: lateFrame },
    { name: 'deleted here, then a page fetched before the delete', remove: deleteHere, arrive: earlierPage },
    { name: 'deleted by a frame, then a page fetched before it', remove: deletedByFrame, arrive: earlierPage },
  ])('a stored message $name does not come back', async ({ remove, arrive }) => {
    const h = await loaded()
    await remove(h)
    await arrive(h)
    expect(held(h).filter((id) => id !== 'c1-m4')).toEqual(['c1-m1', 'c1-m3'])
  })
})

describe('the deleted-ids memory', () => {
  it.each([
    { name: 'under the bound all stay', limit: 3, add: ['a', 'b', 'c'], kept: ['a', 'b', 'c'], gone: [] },
    { name: 'over the bound the oldest go first', limit: 3, add: ['a', 'b', 'c', 'd', 'e'], kept: ['c', 'd', 'e'], gone: ['a', 'b'] },
    { name: 'adding an id again does not push another out', limit: 2, add: ['a', 'b', 'a', 'a'], kept: ['a', 'b'], gone: [] },
    { name: 'empty ids are never kept', limit: 2, add: ['', 'a'], kept: ['a'], gone: [''] },
  ])('$name', ({ limit, add, kept, gone }) => {
    const tombstones = new Tombstones(limit)
    for (const id of add) tombstones.add(id)
    expect(kept.filter((id) => tombstones.has(id))).toEqual(kept)
    expect(gone.filter((id) => tombstones.has(id))).toEqual([])
  })
})

describe('the delete window is judged on the service clock', () => {
  const created = Date.UTC(2026, 0, 2, 12, 0, 0)
  it.each([
    { name: 'device clock far ahead, service says 1 min', device: created + 3_600_000, service: created + 60_000, ok: true },
    { name: 'device clock behind, service says 6 min', device: created, service: created + 360_000, ok: false },
    { name: 'exactly at the window', device: created, service: created + 300_000, ok: true },
    { name: 'one second past the window', device: created, service: created + 301_000, ok: false },
  ])('$name', ({ device, service, ok }) => {
    const h = freshStore()
    h.deps.now = () => device
    h.deps.serverNow = () => service
    const m = logMessage('c1', 1, { created_at: new Date(created).toISOString() })
    expect(h.store.canStillDelete(m)).toBe(ok)
  })
})
