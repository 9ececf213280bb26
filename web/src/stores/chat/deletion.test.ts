import { afterEach, describe, expect, it, vi } from 'vitest'
import { freshStore, type Harness } from './testing/chatHarness'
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
