import { afterEach, describe, expect, it, vi } from 'vitest'
import { httpFailure } from '@/services/api/apiErrors'
import { freshStore, ME } from './testing/chatHarness'

afterEach(() => vi.restoreAllMocks())

const readPath = (id: string) => `/teams/team-1/channels/c1/messages/${id}/read`

describe('read marks in the chat store', () => {
  it('two screens marking the same message post it once and both see the receipt', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 3)
    await h.store.loadHistory('c1')
    const id = h.store.messages[1].id
    await Promise.all([h.store.markRead(id, 'c1'), h.store.markRead(id, 'c1')])
    await h.store.markRead(id, 'c1')
    expect(h.service.requests.filter((p) => p === readPath(id))).toHaveLength(1)
    expect(h.store.messages[1].read_by).toContain(ME)
    expect(h.store.wasMarked(id)).toBe(true)
  })

  it.each([
    ['a message never delivered', 'local-1-abcdef', 'c1'],
    ['no channel', 'm-1', ''],
  ])('%s posts nothing', async (_n, id, channel) => {
    const h = freshStore()
    await h.store.markRead(id, channel)
    expect(h.service.requests).toEqual([])
  })

  it('a refused mark is not remembered, so the caller decides whether to try again', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 1)
    const id = h.service.log.get('c1')![0].id
    h.service.script('/read', () => {
      throw httpFailure(500, 'busy')
    })
    await expect(h.store.markRead(id, 'c1')).rejects.toThrow()
    expect(h.store.wasMarked(id)).toBe(false)
    await h.store.markRead(id, 'c1')
    expect(h.store.wasMarked(id)).toBe(true)
  })

  it('forgets its marks when the team changes', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 1)
    const id = h.service.log.get('c1')![0].id
    await h.store.markRead(id, 'c1')
    expect(h.store.wasMarked(id)).toBe(true)
    h.store.reset()
    expect(h.store.wasMarked(id)).toBe(false)
  })
})
