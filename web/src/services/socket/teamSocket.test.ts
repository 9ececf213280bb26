import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { FakeWebSocket } from './testing/fakeWebSocket'

vi.mock('@/services/session/pageReload', () => ({ reloadAtRoot: vi.fn() }))

type SocketModule = typeof import('./teamSocket')
type OutboxModule = typeof import('./outbox')
let sock: SocketModule
let outbox: OutboxModule
let refreshCalls: number
let refreshReply: () => Response

function jwt(expInSeconds: number): string {
  const exp = Math.floor(Date.now() / 1000) + expInSeconds
  return `h.${btoa(JSON.stringify({ exp })).replace(/=+$/, '')}.s`
}
const TOKEN = () => jwt(3600)

beforeEach(async () => {
  vi.useFakeTimers()
  vi.resetModules()
  localStorage.clear()
  FakeWebSocket.instances = []
  vi.stubGlobal('WebSocket', FakeWebSocket)
  refreshCalls = 0
  refreshReply = () => new Response(JSON.stringify({ token: jwt(3600) }), { status: 200 })
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => {
      refreshCalls++
      return refreshReply()
    }),
  )
  for (const level of ['info', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => undefined)
  const prefs = await import('@/services/storage/keyValueStore')
  await prefs.setPref('token', TOKEN())
  await prefs.setPref('refreshToken', 'refresh-1')
  sock = await import('./teamSocket')
  outbox = await import('./outbox')
})

afterEach(() => {
  sock.disconnectSocket()
  vi.useRealTimers()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

const settle = () => vi.advanceTimersByTimeAsync(0)

async function connected(team = 't1'): Promise<FakeWebSocket> {
  sock.connectSocket(team, TOKEN())
  await settle()
  const socket = FakeWebSocket.last()
  socket.accept()
  await settle()
  return socket
}

/** Fails unless exactly one new socket is created `ms` after now, not a millisecond earlier. */
async function expectReconnectAfter(ms: number): Promise<FakeWebSocket> {
  const before = FakeWebSocket.instances.length
  await vi.advanceTimersByTimeAsync(ms - 1)
  expect(FakeWebSocket.instances.length, `no socket before ${ms} ms`).toBe(before)
  await vi.advanceTimersByTimeAsync(1)
  expect(FakeWebSocket.instances.length, `one socket at ${ms} ms`).toBe(before + 1)
  return FakeWebSocket.last()
}

function statusLog(): string[] {
  const seen: string[] = []
  sock.onSocketStatus((status) => seen.push(status))
  return seen
}

describe('opening', () => {
  it('uses the scheme of the API base, the team path and a token that never reaches the log', async () => {
    const token = TOKEN()
    sock.connectSocket('team 1', token)
    await settle()
    expect(FakeWebSocket.last().url).toBe(`ws://localhost:8080/ws/team/team%201?token=${encodeURIComponent(token)}`)
    const logged = vi.mocked(console.info).mock.calls.flat().map(String).join(' ')
    expect(logged).toContain('[ws] opening ws://localhost:8080/ws/team/team%201')
    expect(logged).not.toContain(token)
  })

  it('pings at once on open and goes online', async () => {
    const seen = statusLog()
    const socket = await connected()
    expect(seen).toEqual(['offline', 'connecting', 'online'])
    expect(socket.sent[0]).toEqual({ type: 'ping', attentive: expect.any(Boolean) })
  })

  it('refreshes an expiring token before opening', async () => {
    const prefs = await import('@/services/storage/keyValueStore')
    await prefs.setPref('token', jwt(30))
    sock.connectSocket('t1', jwt(30))
    await settle()
    expect(refreshCalls).toBe(1)
  })

  it.each([
    { name: 'while opening: one socket', open: false, sockets: 1 },
    { name: 'while open: the socket is kept', open: true, sockets: 1 },
  ])('connecting twice to the same team $name', async ({ open, sockets }) => {
    if (open) await connected()
    else {
      sock.connectSocket('t1', TOKEN())
    }
    sock.connectSocket('t1', TOKEN())
    await settle()
    expect(FakeWebSocket.instances.filter((s) => !s.closedByClient)).toHaveLength(sockets)
  })

  it('another team replaces the socket', async () => {
    const first = await connected('t1')
    const seen = statusLog()
    sock.connectSocket('t2', TOKEN())
    await settle()
    expect(first.closedByClient).toBe(true)
    expect(FakeWebSocket.last().url).toContain('/ws/team/t2?')
    expect(seen).toEqual(['online', 'offline', 'connecting'])
  })
})

describe('reconnecting', () => {
  it('waits 1, 2, 4, 8, 16, 30, 30 s between sockets that never prove themselves, then 1 s after a pong', async () => {
    let socket = await connected()
    for (const delay of [1000, 2000, 4000, 8000, 16000, 30000, 30000]) {
      socket.drop()
      socket = await expectReconnectAfter(delay)
      socket.accept()
      await settle()
    }
    socket.pong()
    socket.drop()
    await expectReconnectAfter(1000)
  })

  it('forces exactly one token refresh, before the second attempt, for sockets refused before opening', async () => {
    sock.connectSocket('t1', TOKEN())
    await settle()
    FakeWebSocket.last().drop()
    expect(refreshCalls).toBe(0)
    ;(await expectReconnectAfter(1000)).drop()
    expect(refreshCalls).toBe(1)
    const third = await expectReconnectAfter(2000)
    expect(refreshCalls).toBe(1)
    third.accept()
    await settle()
    third.drop()
    ;(await expectReconnectAfter(4000)).drop()
    ;(await expectReconnectAfter(8000)).drop()
    expect(refreshCalls).toBe(2)
  })

  it('a failed forced refresh keeps the old token and the next attempt forces again', async () => {
    refreshReply = () => new Response('busy', { status: 503 })
    sock.connectSocket('t1', TOKEN())
    await settle()
    FakeWebSocket.last().drop()
    const second = await expectReconnectAfter(1000)
    expect(second.url).toContain('token=')
    second.drop()
    await expectReconnectAfter(2000)
    expect(refreshCalls).toBe(2)
    expect(console.warn).toHaveBeenCalledWith('[ws] token refresh failed', 'refresh failed: 503')
  })

  it('a connect during the back-off wait cancels the pending reconnect', async () => {
    const first = await connected()
    first.drop()
    sock.connectSocket('t1', TOKEN())
    await settle()
    const fresh = FakeWebSocket.last()
    fresh.accept()
    await vi.advanceTimersByTimeAsync(5000)
    expect(FakeWebSocket.instances).toHaveLength(2)
    expect(fresh.closedByClient).toBe(false)
    expect(sock.socketStatus()).toBe('online')
  })

  it('waits for the network to come back instead of counting down', async () => {
    const network = await import('@/services/lifecycle/networkStatus')
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false })
    network.startNetworkStatus()
    const socket = await connected()
    socket.drop()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(FakeWebSocket.instances).toHaveLength(1)
    expect(sock.socketStatus()).toBe('connecting')
    window.dispatchEvent(new Event('online'))
    await expectReconnectAfter(1000)
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => true })
  })

  it('a socket closed after disconnect stays offline', async () => {
    const socket = await connected()
    sock.disconnectSocket()
    socket.drop()
    await vi.advanceTimersByTimeAsync(60_000)
    expect(FakeWebSocket.instances).toHaveLength(1)
    expect(sock.socketStatus()).toBe('offline')
  })
})

describe('liveness', () => {
  it.each([
    { name: 'a pong within 10 s keeps the socket', answer: true },
    { name: 'silence for 10 s tears it down and reconnects', answer: false },
  ])('heartbeat: $name', async ({ answer }) => {
    const socket = await connected()
    socket.pong()
    const seen = statusLog()
    await vi.advanceTimersByTimeAsync(30_000)
    expect(socket.sentOfType('ping')).toHaveLength(2)
    if (answer) socket.pong()
    await vi.advanceTimersByTimeAsync(10_000)
    if (answer) {
      expect(seen).toEqual(['online'])
      expect(socket.closedByClient).toBe(false)
      return
    }
    expect(seen).toEqual(['online', 'offline', 'connecting'])
    expect(socket.closedByClient).toBe(true)
    expect(console.warn).toHaveBeenCalledWith('[ws] heartbeat timeout, forcing reconnect')
    await expectReconnectAfter(1000)
  })

  it.each([
    { name: 'answered: the heartbeat goes on', answer: true },
    { name: 'unanswered within 3 s: reconnect', answer: false },
  ])('a tick long after the previous one probes instead of pinging ($name)', async ({ answer }) => {
    const socket = await connected()
    socket.pong()
    vi.setSystemTime(Date.now() + 120_000)
    await vi.advanceTimersByTimeAsync(30_000)
    expect(socket.sentOfType('ping')).toHaveLength(2)
    if (answer) socket.receive({ type: 'presence', payload: { user_id: 'u', online: true } })
    await vi.advanceTimersByTimeAsync(3000)
    expect(socket.closedByClient).toBe(!answer)
    if (!answer) expect(console.warn).toHaveBeenCalledWith('[ws] liveness probe timed out, forcing reconnect')
    else {
      await vi.advanceTimersByTimeAsync(30_000)
      expect(socket.sentOfType('ping')).toHaveLength(3)
    }
  })

  it('concurrent probes share one ping and one answer', async () => {
    const socket = await connected()
    const probes = [sock.probeSocket(), sock.probeSocket()]
    expect(socket.sentOfType('ping')).toHaveLength(2)
    socket.pong()
    expect(await Promise.all(probes)).toEqual([true, true])
  })

  it('a probe of a closed socket opens one at once', async () => {
    const socket = await connected()
    socket.drop()
    expect(await sock.probeSocket()).toBe(false)
    await settle()
    expect(FakeWebSocket.instances).toHaveLength(2)
    await vi.advanceTimersByTimeAsync(10_000)
    expect(FakeWebSocket.instances).toHaveLength(2)
  })

  it.each([
    { timestamp: '2030-01-01T00:00:10.000Z', offset: 10_000 },
    { timestamp: 'yesterday', offset: 0 },
    { timestamp: 12, offset: 0 },
  ])('a pong stamped $timestamp sets the clock offset to $offset and reaches no listener', async ({ timestamp, offset }) => {
    vi.setSystemTime(new Date('2030-01-01T00:00:00.000Z'))
    const socket = await connected()
    const heard = vi.fn()
    sock.onSocketMessage(heard)
    socket.receive({ type: 'pong', timestamp })
    expect(sock.serverNow() - Date.now()).toBe(offset)
    expect(heard).not.toHaveBeenCalled()
  })
})

describe('incoming frames', () => {
  it('a throwing listener does not stop the others', async () => {
    const socket = await connected()
    const heard: string[] = []
    sock.onSocketMessage(() => {
      throw new Error('store bug')
    })
    sock.onSocketMessage((frame) => heard.push(frame.type))
    socket.receive({ type: 'presence', payload: { user_id: 'u' } })
    socket.receive({ type: 'read_receipt', payload: { channel_id: 'c' } })
    expect(heard).toEqual(['presence', 'read_receipt'])
    expect(console.error).toHaveBeenCalledWith('[ws] message listener error', expect.any(Error))
  })

  it.each([
    { name: 'not JSON', data: '{"type":"new_mess' },
    { name: 'not an object', data: '[1,2]' },
    { name: 'without a type', data: '{"payload":{}}' },
    { name: 'of a type that is not text', data: '{"type":5,"payload":{}}' },
    { name: 'without a payload', data: '{"type":"new_message"}' },
    { name: 'with a payload that is not an object', data: '{"type":"presence","payload":"x"}' },
    { name: 'of an unknown type', data: '{"type":"surprise","payload":{}}' },
  ])('a frame $name is logged and dropped', async ({ data }) => {
    const socket = await connected()
    const heard = vi.fn()
    sock.onSocketMessage(heard)
    socket.receive(data)
    expect(heard).not.toHaveBeenCalled()
    expect(console.warn).toHaveBeenCalled()
    expect(sock.socketStatus()).toBe('online')
  })
})

describe('sending', () => {
  const message = (n: number) => ({ type: 'send_message', payload: { channel_id: 'c', content: `m${n}`, temp_id: `tmp-${n}` } })
  const activity = { type: 'activity', payload: { channel_id: 'c', kind: 'typing', state: 'start' } }

  it('parks messages in the team outbox while closed and drops activity', async () => {
    sock.connectSocket('t1', TOKEN())
    await settle()
    expect([sock.sendOrQueue(message(1)), sock.sendOrQueue(message(2)), sock.sendIfOpen(activity)]).toEqual([
      false,
      false,
      false,
    ])
    await settle()
    expect((await outbox.listOutbox('t1')).map((item) => item.payload)).toEqual([message(1), message(2)])
  })

  it.each([
    { answer: 'its echo', frame: { type: 'new_message', payload: { id: 'm', channel_id: 'c', temp_id: 'tmp-2' } } },
    { answer: 'a refusal', frame: { type: 'error', payload: { temp_id: 'tmp-2', code: 'invalid_message', error: 'content: too long' } } },
  ])('sends the outbox in order at open and forgets an item only on $answer', async ({ frame }) => {
    for (const n of [1, 2, 3]) await outbox.enqueueOutbox('t1', message(n))
    const socket = await connected()
    await settle()
    expect(socket.sentOfType('send_message')).toEqual([message(1), message(2), message(3)])
    expect(await outbox.listOutbox('t1')).toHaveLength(3)
    socket.receive({ type: 'error', payload: { code: 'bad_frame', error: 'Frame is not JSON' } })
    socket.receive({ type: 'new_message', payload: { id: 'x', channel_id: 'c', temp_id: 'someone-else' } })
    await settle()
    expect(await outbox.listOutbox('t1')).toHaveLength(3)
    socket.receive(frame)
    await settle()
    expect((await outbox.listOutbox('t1')).map((item) => item.payload)).toEqual([message(1), message(3)])
    socket.drop()
    const next = await expectReconnectAfter(1000)
    next.accept()
    await settle()
    expect(next.sentOfType('send_message')).toEqual([message(1), message(3)])
  })

  it('a message sent while the outbox is being flushed goes after the stored ones', async () => {
    for (const n of [1, 2]) await outbox.enqueueOutbox('t1', message(n))
    sock.connectSocket('t1', TOKEN())
    await settle()
    const socket = FakeWebSocket.last()
    socket.accept()
    expect(sock.sendOrQueue(message(3))).toBe(false)
    await settle()
    expect(socket.sentOfType('send_message')).toEqual([message(1), message(2), message(3)])
    expect(sock.sendOrQueue(message(4))).toBe(true)
    expect(socket.sentOfType('send_message')).toHaveLength(4)
  })

  it('frames parked before any team is known go to the first team that opens', async () => {
    expect(sock.sendOrQueue(message(1))).toBe(false)
    const socket = await connected('t9')
    await settle()
    expect(socket.sentOfType('send_message')).toEqual([message(1)])
  })

  it('discardPending empties the stored outbox of the current team', async () => {
    sock.connectSocket('t1', TOKEN())
    await settle()
    sock.sendOrQueue(message(1))
    await sock.discardPending()
    expect(await outbox.listOutbox('t1')).toEqual([])
    expect(localStorage.getItem('halvoren_queue_v3:t1')).toBeNull()
  })

  describe('a message written into a connection that dies', () => {
    const echo = (n: number) => ({ type: 'new_message', payload: { id: `m${n}`, channel_id: 'c', temp_id: `tmp-${n}` } })
    const stored = async () => (await outbox.listOutbox('t1')).map((item) => item.payload)

    it('is kept from the moment it is sent on an open socket until its echo', async () => {
      const socket = await connected()
      socket.pong()
      expect(sock.sendOrQueue(message(1))).toBe(true)
      expect(socket.sentOfType('send_message')).toEqual([message(1)])
      expect(await stored()).toEqual([message(1)])
      socket.receive(echo(1))
      await settle()
      expect(await stored()).toEqual([])
    })

    // A stalled route answers nothing: either the network resets it, or the unanswered message
    // makes the socket prove itself (3 s for the echo, 3 s for the probe) before the heartbeat would.
    it.each([
      { name: 'reset by the network after 2 s', resetAfter: 2000, closedByClient: false, resentWithin: 2000 + 1000 },
      { name: 'never reset: found dead by a probe', resetAfter: null, closedByClient: true, resentWithin: 3000 + 3000 + 1000 },
    ])('$name: sent again once on the next connection', async ({ resetAfter, closedByClient, resentWithin }) => {
      const stalled = await connected()
      stalled.pong()
      const started = Date.now()
      sock.sendOrQueue(message(1))
      sock.sendOrQueue(message(2))
      if (resetAfter !== null) {
        await vi.advanceTimersByTimeAsync(resetAfter)
        stalled.drop()
      }
      while (FakeWebSocket.instances.length === 1 && Date.now() - started < 40_000) await vi.advanceTimersByTimeAsync(100)
      const next = FakeWebSocket.last()
      next.accept()
      next.pong()
      await settle()
      expect(Date.now() - started).toBeLessThanOrEqual(resentWithin)
      expect(stalled.closedByClient).toBe(closedByClient)
      expect(stalled.sentOfType('send_message')).toEqual([message(1), message(2)])
      expect(next.sentOfType('send_message')).toEqual([message(1), message(2)])
      next.receive(echo(1))
      next.receive({ type: 'error', payload: { temp_id: 'tmp-2', code: 'channel_archived', error: 'archived' } })
      await settle()
      expect(await stored()).toEqual([])
      next.drop()
      const third = await expectReconnectAfter(1000)
      third.accept()
      await settle()
      expect(third.sentOfType('send_message')).toEqual([])
    })

    it('a slow but live service is probed once, keeps its socket, gets the message again and confirms later', async () => {
      const socket = await connected()
      socket.pong()
      sock.sendOrQueue(message(1))
      await vi.advanceTimersByTimeAsync(3000)
      expect(socket.sentOfType('ping')).toHaveLength(2)
      socket.pong()
      await vi.advanceTimersByTimeAsync(20_000)
      expect(socket.sentOfType('ping')).toHaveLength(2)
      expect(socket.sentOfType('send_message')).toEqual([message(1), message(1)])
      expect(socket.closedByClient).toBe(false)
      socket.receive(echo(1))
      await settle()
      expect(await stored()).toEqual([])
    })

    it('a message answered in time never probes', async () => {
      const socket = await connected()
      socket.pong()
      sock.sendOrQueue(message(1))
      await vi.advanceTimersByTimeAsync(500)
      socket.receive(echo(1))
      await vi.advanceTimersByTimeAsync(10_000)
      expect(socket.sentOfType('ping')).toHaveLength(1)
    })

    it('a retry of a message still kept is not kept twice', async () => {
      sock.connectSocket('t1', TOKEN())
      await settle()
      sock.sendOrQueue(message(1))
      sock.sendOrQueue(message(1))
      const socket = FakeWebSocket.last()
      socket.accept()
      await settle()
      expect(socket.sentOfType('send_message')).toEqual([message(1)])
    })

    it('a relaunch sends what the last run kept, in order', async () => {
      sock.connectSocket('t1', TOKEN())
      await settle()
      for (const n of [1, 2, 3]) sock.sendOrQueue(message(n))
      await settle()
      sock.disconnectSocket()
      vi.resetModules()
      sock = await import('./teamSocket')
      outbox = await import('./outbox')
      const socket = await connected()
      await settle()
      expect(socket.sentOfType('send_message')).toEqual([message(1), message(2), message(3)])
    })
  })

  describe('a frame over the service limit', () => {
    const big = (n: number, bytes: number) => ({ type: 'send_message', payload: { channel_id: 'c', content: 'é'.repeat(bytes / 2), temp_id: `tmp-${n}` } })
    const refusals = () => {
      const seen: unknown[] = []
      sock.onSocketMessage((frame) => seen.push(frame))
      return seen
    }

    // Two-byte characters: the limit is in bytes on the wire, not in characters.
    it.each([
      { name: 'sent while open', open: true, bytes: frameLimit() + 2, sent: false },
      { name: 'sent while closed', open: false, bytes: frameLimit() + 2, sent: false },
      { name: 'just under the limit, while open', open: true, bytes: frameLimit() - 200, sent: true },
    ])('$name: sent $sent', async ({ open, bytes, sent }) => {
      const seen = refusals()
      const socket = open ? await connected() : (sock.connectSocket('t1', TOKEN()), await settle(), FakeWebSocket.last())
      sock.sendOrQueue(big(1, bytes))
      await settle()
      if (!open) {
        socket.accept()
        await settle()
      }
      expect(socket.sentOfType('send_message')).toHaveLength(sent ? 1 : 0)
      expect(seen).toEqual(sent ? [] : [{ type: 'error', payload: { temp_id: 'tmp-1', code: 'frame_too_large', error: 'Message too large' } }])
      // One sent waits in the outbox for its echo; a refused one never enters it.
      expect(await outbox.listOutbox('t1')).toHaveLength(sent ? 1 : 0)
    })

    it('a stored one is refused once at open, leaves the outbox, and the socket keeps the others', async () => {
      await outbox.enqueueOutbox('t1', message(1))
      await outbox.enqueueOutbox('t1', big(2, frameLimit() + 2))
      await outbox.enqueueOutbox('t1', message(3))
      const seen = refusals()
      const socket = await connected()
      await settle()
      expect(socket.sentOfType('send_message')).toEqual([message(1), message(3)])
      expect(seen).toHaveLength(1)
      expect((await outbox.listOutbox('t1')).map((item) => item.payload)).toEqual([message(1), message(3)])
      socket.drop()
      const next = await expectReconnectAfter(1000)
      next.accept()
      await settle()
      expect(next.sentOfType('send_message')).toEqual([message(1), message(3)])
      expect(seen).toHaveLength(1)
    })
  })
})

function frameLimit(): number {
  return 8 * 1024 * 1024
}
