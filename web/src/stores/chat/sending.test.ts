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
