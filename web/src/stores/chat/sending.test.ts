import { afterEach, describe, expect, it, vi } from 'vitest'
import { logMessage } from './testing/fakeService'
import { freshStore, ME, type Harness } from './testing/chatHarness'
import type { ChatMessage } from './messageModel'

afterEach(() => vi.restoreAllMocks())

const mention = { kind: 'user', user_id: 'u-bo', start_offset: 6, length: 3 }

function echoOf(m: ChatMessage, seq: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return { ...logMessage('c1', seq), sender_id: ME, sender_name: 'Me', content: m.content, temp_id: m.id, ...extra }
}

const held = (h: Harness) => h.store.channelStates.get('c1')!.messages

describe('sending text', () => {
  it('socket down: pending at once and parked with its temp_id; the echo confirms it once', async () => {
    const h = freshStore()
    h.socketOpen = false
    const m = (await h.store.sendText('hello @Bo', [mention]))!
    expect(held(h).map((x) => [x.id, x.status])).toEqual([[m.id, 'pending']])
    expect(m.id).toMatch(/^local-\d+-[0-9a-z]{6}$/)
    expect(h.queued).toEqual([
      {
        type: 'send_message',
        payload: {
          channel_id: 'c1',
          content: 'hello @Bo',
          temp_id: m.id,
          mentions: [{ ...mention, display_name: 'Bo', is_active: true }],
          quote: false,
        },
      },
    ])
    h.frame('new_message', echoOf(m, 7))
    h.frame('new_message', echoOf(m, 7))
    expect(held(h).map((x) => [x.id, x.status])).toEqual([['c1-m7', 'sent']])
  })

  it('refused by the service: failed, then retried under the same temp_id with the reduced mentions', async () => {
    const h = freshStore()
    const m = (await h.store.sendText('hello @Bo', [mention]))!
    h.frame('error', { temp_id: m.id, code: 'channel_archived', error: 'archived' })
    expect(held(h)[0].status).toBe('failed')
    expect(h.store.retry(m.id)).toBe(true)
    expect(held(h)[0].status).toBe('pending')
    expect(h.sent.at(-1)).toEqual({
      type: 'send_message',
      payload: { channel_id: 'c1', content: 'hello @Bo', quote: false, temp_id: m.id, mentions: [mention] },
    })
    h.frame('new_message', echoOf(m, 3))
    expect(held(h).map((x) => x.status)).toEqual(['sent'])
  })

  it('an identical text from another device does not take the place of the one still on its way', async () => {
    const h = freshStore()
    const m = (await h.store.sendText('ok'))!
    h.frame('new_message', { ...logMessage('c1', 5), sender_id: ME, content: 'ok', temp_id: 'local-1-other' })
    h.frame('error', { temp_id: m.id })
    expect(held(h).map((x) => [x.id, x.status])).toEqual([['c1-m5', 'sent'], [m.id, 'failed']])
  })

  it('a quote is taken with the text and sent as a quote', async () => {
    const h = freshStore()
    h.service.add('c1', 1, 1)
    await h.store.loadHistory('c1')
    h.store.replyTo = h.store.findMessage('c1-m1')
    const m = (await h.store.sendText('yes'))!
    expect(h.store.replyTo).toBeNull()
    expect(m.reply_to).toMatchObject({ id: 'c1-m1', sender_name: 'Bo', content: 'message 1' })
    expect(h.sent.at(-1)!.payload).toMatchObject({ reply_to_id: 'c1-m1', quote: true, temp_id: m.id })
  })

  it.each([
    ['no active channel', (h: Harness) => h.setActive('')],
    ['a draft conversation that cannot be opened', (h: Harness) => {
      h.peers.isDraftDirect.mockReturnValue(true)
      h.peers.ensureActiveChannel.mockRejectedValue(new Error('refused'))
    }],
  ])('%s: nothing shown, nothing sent', async (_name, setUp) => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    setUp(h)
    expect(await h.store.sendText('lost?')).toBeNull()
    expect([...h.sent, ...h.queued]).toEqual([])
  })

  it('a draft conversation is opened first and the text goes to it', async () => {
    const h = freshStore()
    h.peers.isDraftDirect.mockReturnValue(true)
    h.peers.ensureActiveChannel.mockResolvedValue('dm-1')
    const m = (await h.store.sendText('hi'))!
    expect(m.channel_id).toBe('dm-1')
    expect(h.sent.at(-1)!.payload).toMatchObject({ channel_id: 'dm-1', temp_id: m.id })
  })
})

describe('thread replies', () => {
  async function withThread() {
    const h = freshStore()
    h.service.add('c1', 1, 1)
    h.service.add('c1', 2, 2, () => ({ thread_root_id: 'c1-m1' }))
    await h.store.loadHistory('c1')
    return h
  }

  it.each([
    ['without a quote: to the root', undefined, 'c1-m1'],
    ['quoting a reply: to that reply', 'c1-m2', 'c1-m2'],
  ])('%s', async (_name, quoted, replyTo) => {
    const h = await withThread()
    await h.store.loadThread('c1-m1', { channelId: 'c1' })
    if (quoted) h.store.threadReplyTo = h.store.findMessage(quoted)
    const m = h.store.sendThreadReply('c1-m1', 'agreed')!
    expect(h.sent.at(-1)).toEqual({
      type: 'send_message',
      payload: { channel_id: 'c1', content: 'agreed', temp_id: m.id, reply_to_id: replyTo, mentions: [] },
    })
    expect(h.store.channelStates.get('c1')!.threads['c1-m1'].replies.at(-1)).toMatchObject({ id: m.id, status: 'pending', thread_root_id: 'c1-m1' })
    expect(h.store.threadReplyTo).toBeNull()
  })

  it('a reply to a root nobody knows is refused before it reaches the outbox', () => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    expect(h.store.sendThreadReply('no-such-root', 'hello')).toBeNull()
    expect([...h.sent, ...h.queued]).toEqual([])
  })

  it('a reply sent from a thread never loaded is still confirmed by its echo', async () => {
    const h = await withThread()
    const m = h.store.sendThreadReply('c1-m1', 'late')!
    h.frame('new_message', echoOf(m, 3, { thread_root_id: 'c1-m1' }))
    expect(h.store.channelStates.get('c1')!.threads['c1-m1'].replies.map((r) => [r.id, r.status])).toEqual([['c1-m3', 'sent']])
  })
})

describe('after a relaunch, the sends the service has not answered', () => {
  const kept = (payload: Record<string, unknown>, createdAt = Date.UTC(2026, 0, 1, 12)) => ({ payload: { type: 'send_message', payload }, createdAt })
  const text = (temp: string, content: string, extra: Record<string, unknown> = {}) =>
    kept({ channel_id: 'c1', content, temp_id: temp, mentions: [], quote: false, ...extra })

  async function relaunched(outbox: Harness['outbox']) {
    const h = freshStore()
    h.service.add('c1', 1, 2)
    h.service.add('c1', 3, 3, () => ({ thread_root_id: 'c1-m1' }))
    await h.store.loadHistory('c1')
    await h.store.loadThread('c1-m1', { channelId: 'c1' })
    h.outbox = outbox
    return h
  }
  const pendingIn = (h: Harness) => held(h).filter((m) => m.status !== 'sent').map((m) => [m.id, m.status, m.content])

  it('come back as pending rows in the order sent, and their echo makes them sent', async () => {
    const h = await relaunched([text('local-1-aaaaaa', 'first'), text('local-2-bbbbbb', 'second')])
    expect(await h.store.restorePending()).toBe(2)
    expect(pendingIn(h)).toEqual([['local-1-aaaaaa', 'pending', 'first'], ['local-2-bbbbbb', 'pending', 'second']])
    expect(held(h).at(-1)).toMatchObject({ sender_id: ME, sender_name: 'Me', created_at: '2026-01-01T12:00:00.000Z' })
    h.frame('new_message', { ...logMessage('c1', 4), sender_id: ME, content: 'first', temp_id: 'local-1-aaaaaa' })
    h.frame('new_message', { ...logMessage('c1', 5), sender_id: ME, content: 'second', temp_id: 'local-2-bbbbbb' })
    expect(held(h).map((m) => [m.id, m.status])).toEqual([['c1-m1', 'sent'], ['c1-m2', 'sent'], ['c1-m4', 'sent'], ['c1-m5', 'sent']])
  })

  it('a refused one turns failed and can be retried', async () => {
    const h = await relaunched([text('local-1-aaaaaa', 'refused')])
    await h.store.restorePending()
    h.frame('error', { temp_id: 'local-1-aaaaaa', code: 'channel_archived', error: 'archived' })
    expect(pendingIn(h)).toEqual([['local-1-aaaaaa', 'failed', 'refused']])
    expect(h.store.retry('local-1-aaaaaa')).toBe(true)
    expect(h.sent.at(-1)!.payload).toMatchObject({ temp_id: 'local-1-aaaaaa', content: 'refused' })
  })

  it('are shown once however often the connection changes', async () => {
    const h = await relaunched([text('local-1-aaaaaa', 'once')])
    for (const status of ['offline', 'connecting', 'online'] as const) h.store.setConnection(status)
    await h.store.restorePending()
    expect(pendingIn(h)).toEqual([['local-1-aaaaaa', 'pending', 'once']])
  })

  it.each([
    { name: 'a quote in the channel', extra: { reply_to_id: 'c1-m2', quote: true }, root: undefined, quoted: 'message 2' },
    { name: 'a thread reply to the root', extra: { reply_to_id: 'c1-m1', quote: undefined }, root: 'c1-m1', quoted: undefined },
    { name: 'a thread reply quoting a reply', extra: { reply_to_id: 'c1-m3', quote: undefined }, root: 'c1-m1', quoted: 'message 3' },
  ])('$name keeps its place and its quote', async ({ extra, root, quoted }) => {
    const h = await relaunched([text('local-1-aaaaaa', 'answer', extra)])
    await h.store.restorePending()
    const m = h.store.findMessage('local-1-aaaaaa')!
    expect(m.thread_root_id).toBe(root)
    expect((m.reply_to as { content?: string } | undefined)?.content).toBe(quoted)
    const list = root ? h.store.channelStates.get('c1')!.threads[root].replies : held(h)
    expect(list.at(-1)!.id).toBe('local-1-aaaaaa')
  })

  it('a file message comes back with its uploaded file', async () => {
    const h = await relaunched([
      kept({ channel_id: 'c1', content: '', temp_id: 'local-1-aaaaaa', mentions: [], quote: false, file_url: 'https://files.test/a.pdf', file_name: 'a.pdf', file_size: 10, file_mime_type: 'application/pdf' }),
    ])
    await h.store.restorePending()
    expect(h.store.findMessage('local-1-aaaaaa')).toMatchObject({ status: 'pending', file_url: 'https://files.test/a.pdf', file_name: 'a.pdf', file_size: 10 })
  })

  it.each([
    { name: 'not a message frame', frame: { payload: { type: 'activity', payload: { channel_id: 'c1' } }, createdAt: 1 } },
    { name: 'without a temp id', frame: kept({ channel_id: 'c1', content: 'x' }) },
    { name: 'without a channel', frame: kept({ content: 'x', temp_id: 'local-9' }) },
  ])('a kept frame $name shows nothing', async ({ frame }) => {
    const h = await relaunched([frame])
    expect(await h.store.restorePending()).toBe(0)
    expect(pendingIn(h)).toEqual([])
  })

  it('one that reached the service before the kill shows once: the page brings it, the echo settles the row', async () => {
    const h = await relaunched([text('local-1-aaaaaa', 'early')])
    await h.store.restorePending()
    h.service.add('c1', 4, 4, () => ({ sender_id: ME, sender_name: 'Me', content: 'early' }))
    await h.store.syncMissedMessages()
    h.frame('new_message', { ...logMessage('c1', 4), sender_id: ME, sender_name: 'Me', content: 'early', temp_id: 'local-1-aaaaaa' })
    expect(held(h).map((m) => [m.id, m.status])).toEqual([['c1-m1', 'sent'], ['c1-m2', 'sent'], ['c1-m4', 'sent']])
  })

  it('a message already shown is not shown twice', async () => {
    const h = await relaunched([text('local-1-aaaaaa', 'one')])
    await h.store.restorePending()
    h.outbox.push(text('local-1-aaaaaa', 'one'))
    expect(await h.store.restorePending()).toBe(0)
    expect(pendingIn(h)).toHaveLength(1)
  })
})

describe('files without the upload engine', () => {
  it('show as failed and keep what a retry needs', async () => {
    const h = freshStore()
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    URL.createObjectURL = vi.fn(() => 'blob:local-file')
    URL.revokeObjectURL = vi.fn()
    const file = new Blob(['abc'], { type: 'text/plain' })
    await expect(h.store.sendFile(file, 'a.txt', { type: 'text/plain' })).rejects.toThrow()
    const [m] = held(h)
    expect(m).toMatchObject({ status: 'failed', file_url: 'blob:local-file', file_name: 'a.txt', file_size: 3 })
    expect(h.store.hasFailedFile(m.id)).toBe(true)
    h.store.cancelUpload(m.id)
    expect(held(h)).toEqual([])
    expect(h.store.hasFailedFile(m.id)).toBe(false)
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:local-file')
  })
})
