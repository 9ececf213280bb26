import { beforeEach, describe, expect, it, vi } from 'vitest'
import * as prefs from '@/services/storage/keyValueStore'
import {
  clearOutbox,
  confirmInOutbox,
  forgetHeldOutboxes,
  enqueueOutbox,
  listOutbox,
  migrateLegacyOutbox,
  removeFromOutbox,
} from './outbox'

const frame = (n: number) => ({ type: 'send_message', payload: { channel_id: 'c', content: `m${n}`, temp_id: `tmp-${n}` } })
const contents = async (team: string) => (await listOutbox(team)).map((item) => item.payload.payload as { content: string }).map((p) => p.content)

beforeEach(async () => {
  await prefs.clearPrefs()
  forgetHeldOutboxes()
  vi.restoreAllMocks()
})

describe('outbox changes never lose or duplicate an item', () => {
  it('twenty enqueues in one tick keep all twenty, in order', async () => {
    await Promise.all(Array.from({ length: 20 }, (_, n) => enqueueOutbox('t1', frame(n))))
    expect(await contents('t1')).toEqual(Array.from({ length: 20 }, (_, n) => `m${n}`))
  })

  it('enqueues racing removals and echoes keep exactly the unconfirmed items', async () => {
    const first = await enqueueOutbox('t1', frame(1))
    await Promise.all([
      enqueueOutbox('t1', frame(2)),
      removeFromOutbox('t1', first.id),
      enqueueOutbox('t1', frame(3)),
      confirmInOutbox('t1', 'tmp-2'),
      enqueueOutbox('t1', frame(4)),
    ])
    expect(await contents('t1')).toEqual(['m3', 'm4'])
  })

  it('teams keep separate lists', async () => {
    await Promise.all([enqueueOutbox('a', frame(1)), enqueueOutbox('b', frame(2))])
    expect([await contents('a'), await contents('b')]).toEqual([['m1'], ['m2']])
  })

  it('items carry an id of time and random digits and their creation time', async () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000)
    const item = await enqueueOutbox('t1', frame(1))
    expect(item.id).toMatch(/^1700000000000-[0-9a-z]+$/)
    expect(item.createdAt).toBe(1_700_000_000_000)
  })

  it('a failed write rejects the enqueue, keeps the item for this run, and the next write stores both', async () => {
    const setPref = vi.spyOn(prefs, 'setPref')
    setPref.mockRejectedValueOnce(new Error('quota'))
    await expect(enqueueOutbox('t1', frame(1))).rejects.toThrow('quota')
    await enqueueOutbox('t1', frame(2))
    expect(await contents('t1')).toEqual(['m1', 'm2'])
    expect(JSON.parse(localStorage.getItem('halvoren_queue_v3:t1')!)).toHaveLength(2)
  })
})

describe('stored contents', () => {
  it.each([
    { name: 'missing', stored: null, items: 0 },
    { name: 'not JSON', stored: '{oops', items: 0 },
    { name: 'not a list', stored: '{"id":"x"}', items: 0 },
    { name: 'a list with broken items', stored: '[1,{"id":"a"},{"id":"b","payload":{"type":"x"},"createdAt":1}]', items: 1 },
  ])('$name reads as $items items', async ({ stored, items }) => {
    if (stored !== null) await prefs.setPref('halvoren_queue_v3:t1', stored)
    expect(await listOutbox('t1')).toHaveLength(items)
  })

  it('clearOutbox removes the key', async () => {
    await enqueueOutbox('t1', frame(1))
    await clearOutbox('t1')
    expect(await prefs.getPref('halvoren_queue_v3:t1')).toBeNull()
  })
})

describe('legacy outbox', () => {
  const legacyItem = { id: '1-a', payload: frame(0), createdAt: 1 }

  it.each([
    { name: 'absent', legacy: null, expected: ['m1'] },
    { name: 'a list', legacy: JSON.stringify([legacyItem]), expected: ['m0', 'm1'] },
    { name: 'an empty list', legacy: '[]', expected: ['m1'] },
    { name: 'unreadable', legacy: 'garbage', expected: ['m1'] },
  ])('$name: its items go in front and the old key goes', async ({ legacy, expected }) => {
    await enqueueOutbox('t1', frame(1))
    if (legacy !== null) await prefs.setPref('halvoren_queue_v3', legacy)
    await migrateLegacyOutbox('t1')
    expect(await contents('t1')).toEqual(expected)
    expect(await prefs.getPref('halvoren_queue_v3')).toBeNull()
  })

  it('keeps the old key when the merged list cannot be written', async () => {
    await prefs.setPref('halvoren_queue_v3', JSON.stringify([legacyItem]))
    vi.spyOn(prefs, 'setPref').mockRejectedValueOnce(new Error('quota'))
    await expect(migrateLegacyOutbox('t1')).rejects.toThrow('quota')
    expect(await prefs.getPref('halvoren_queue_v3')).not.toBeNull()
  })
})
