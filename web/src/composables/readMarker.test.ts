import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { httpFailure, NetworkError } from '@/services/api'
import { MAX_PER_SWEEP, readMarker, type MarkableMessage } from './readMarker'

beforeEach(() => {
  vi.useFakeTimers()
  vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => {
  vi.useRealTimers()
  vi.restoreAllMocks()
})

const msg = (id: string, extra: Partial<MarkableMessage> = {}): MarkableMessage => ({ id, sender_id: 'other', read_by: [], ...extra })

function setup(
  messages: MarkableMessage[],
  answer: (id: string) => Promise<unknown> = async () => ({}),
  seen = (_id: string) => true,
  marked = (_id: string) => false,
) {
  const posted: string[] = []
  const receipts: string[] = []
  let inFlight = 0
  let peak = 0
  const marker = readMarker({
    messages: () => messages,
    channelId: () => 'c1',
    canPost: () => true,
    seen,
    userId: () => 'me',
    teamId: () => 't1',
    mark: async (id, channel) => {
      posted.push(`${channel}/${id}`)
      peak = Math.max(peak, ++inFlight)
      try {
        await answer(id)
        receipts.push(id)
      } finally {
        inFlight--
      }
    },
    marked,
    tag: '[chat]',
  })
  return { marker, posted, receipts, peak: () => peak }
}

describe('readMarker', () => {
  it('marks only others\' unread, delivered messages that were on screen', async () => {
    const s = setup(
      [msg('a'), msg('local-1'), msg('b', { sender_id: 'me' }), msg('c', { read_by: ['me'] }), msg('d', { channel_id: 'c2' }), msg('hidden')],
      async () => ({}),
      (id) => id !== 'hidden',
    )
    s.marker.start()
    await vi.advanceTimersByTimeAsync(250)
    expect(s.posted).toEqual(['c1/a', 'c2/d'])
    expect(s.receipts).toEqual(['a', 'd'])
  })

  it('keeps at most 4 in flight and never posts a message twice', async () => {
    const many = Array.from({ length: 10 }, (_, i) => msg(`m${i}`))
    const s = setup(many, () => new Promise((r) => setTimeout(r, 100)))
    s.marker.start()
    s.marker.sweep()
    s.marker.sweep()
    await vi.advanceTimersByTimeAsync(5000)
    expect(s.peak()).toBe(4)
    expect(s.posted).toHaveLength(10)
    expect(new Set(s.posted).size).toBe(10)
  })

  it.each([401, 403, 404])('HTTP %i gives the message up at once', async (status) => {
    const s = setup([msg('a')], async () => {
      throw httpFailure(status, '{}')
    })
    s.marker.start()
    await vi.advanceTimersByTimeAsync(60_000)
    s.marker.sweep()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(s.posted).toEqual(['c1/a'])
  })

  it('other failures back off and give up after 8 attempts', async () => {
    const s = setup([msg('a')], async () => {
      throw httpFailure(500, '{}')
    })
    s.marker.start()
    await vi.advanceTimersByTimeAsync(250)
    expect(s.posted).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(999)
    expect(s.posted).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect(s.posted).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(10 * 60_000)
    expect(s.posted).toHaveLength(8)
  })

  it('a transport failure retries without giving up', async () => {
    let down = true
    const s = setup([msg('a')], async () => {
      if (down) throw new NetworkError()
      return {}
    })
    s.marker.start()
    await vi.advanceTimersByTimeAsync(20 * 60_000)
    const tries = s.posted.length
    expect(tries).toBeGreaterThan(8)
    down = false
    s.marker.sweep()
    await vi.advanceTimersByTimeAsync(250)
    expect(s.receipts).toEqual(['a'])
  })

  it('one sweep sends at most its share; the next sweep sends the rest', async () => {
    const many = Array.from({ length: MAX_PER_SWEEP + 15 }, (_, i) => msg(`m${i}`))
    const s = setup(many)
    s.marker.start()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(s.posted).toHaveLength(MAX_PER_SWEEP)
    s.marker.sweep()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(s.posted).toHaveLength(MAX_PER_SWEEP + 15)
    expect(new Set(s.posted).size).toBe(MAX_PER_SWEEP + 15)
  })

  it('skips what another screen already marked', async () => {
    const s = setup([msg('a'), msg('b')], async () => ({}), () => true, (id) => id === 'a')
    s.marker.start()
    await vi.advanceTimersByTimeAsync(1000)
    expect(s.posted).toEqual(['c1/b'])
  })

  it('stop cancels the pending post', async () => {
    const s = setup([msg('a')])
    s.marker.start()
    s.marker.stop()
    await vi.advanceTimersByTimeAsync(1000)
    expect(s.posted).toEqual([])
  })
})
