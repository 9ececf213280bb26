import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { Channel, convertFileSrc, emit, invoke, isDesktop, listen, type BridgeEvent } from './bridge'

// A stand-in for the transport the desktop program injects: it records calls and lets the test
// push channel messages and events the way the native side does.
function fakeInternals() {
  const channels = new Map<number, (m: unknown) => void>()
  const listeners = new Map<string, Map<number, (e: BridgeEvent<unknown>) => void>>()
  let next = 1
  const calls: Array<[string, unknown, unknown]> = []
  const answers = new Map<string, unknown>()
  return {
    calls,
    answers,
    channels,
    deliver(id: number, message: unknown) {
      channels.get(id)?.(message)
    },
    fire(event: string, payload: unknown) {
      for (const fn of listeners.get(event)?.values() ?? []) fn({ event, payload })
    },
    internals: {
      invoke: vi.fn(async (cmd: string, payload?: unknown, side?: Record<string, unknown>) => {
        calls.push([cmd, payload === undefined ? undefined : JSON.parse(JSON.stringify(payload instanceof Uint8Array ? Array.from(payload) : payload)), side])
        if (cmd === 'fails') throw 'Command fails not found'
        return answers.get(cmd) ?? null
      }),
      registerChannel: (fn: (m: unknown) => void) => {
        const id = next++
        channels.set(id, fn)
        return id
      },
      unregisterChannel: (id: number) => void channels.delete(id),
      addListener: (event: string, fn: (e: BridgeEvent<unknown>) => void) => {
        const id = next++
        if (!listeners.has(event)) listeners.set(event, new Map())
        listeners.get(event)!.set(id, fn)
        return id
      },
      removeListener: (event: string, id: number) => void listeners.get(event)?.delete(id),
    },
  }
}

describe('outside the desktop program', () => {
  it('is not the desktop and rejects commands with a text', async () => {
    expect(isDesktop()).toBe(false)
    await expect(invoke('plugin:app|name')).rejects.toBe('command bridge unavailable: plugin:app|name')
  })
})

describe('inside the desktop program', () => {
  let fake: ReturnType<typeof fakeInternals>
  beforeEach(() => {
    fake = fakeInternals()
    window.__HALVOREN_INTERNALS__ = fake.internals
  })
  afterEach(() => {
    delete window.__HALVOREN_INTERNALS__
  })

  it('is the desktop', () => {
    expect(isDesktop()).toBe(true)
  })

  it.each([
    ['JSON arguments', { db: 'sqlite:x.db' }, undefined, { db: 'sqlite:x.db' }, undefined],
    ['no arguments', undefined, undefined, undefined, undefined],
    ['raw body with side arguments', new Uint8Array([1, 2]), { path: '/a' }, [1, 2], { path: '/a' }],
  ])('passes %s through', async (_what, args, side, sent, sentSide) => {
    await invoke('cmd', args, side ? { args: side } : undefined)
    expect(fake.calls).toEqual([['cmd', sent, sentSide]])
  })

  it('answers the native value and rejects with the failure text', async () => {
    fake.answers.set('plugin:app|name', 'Halvoren')
    await expect(invoke<string>('plugin:app|name')).resolves.toBe('Halvoren')
    await expect(invoke('fails')).rejects.toBe('Command fails not found')
  })

  it('passes a channel as a reference and delivers its messages in order until closed', async () => {
    const got: number[] = []
    const channel = new Channel<number>((n) => got.push(n))
    await invoke('plugin:upload|download', { url: 'https://x/y', onProgress: channel })
    expect(fake.calls[0][1]).toEqual({ url: 'https://x/y', onProgress: { __channel__: channel.id } })
    fake.deliver(channel.id, 1)
    fake.deliver(channel.id, 2)
    channel.onmessage = (n) => got.push(n * 10)
    fake.deliver(channel.id, 3)
    channel.close()
    fake.deliver(channel.id, 4)
    expect(got).toEqual([1, 2, 30])
  })

  it('hands an event to every listener until each unlistens', async () => {
    const a: unknown[] = []
    const b: unknown[] = []
    const stopA = await listen('notification-clicked', (e) => a.push(e.payload))
    await listen('notification-clicked', (e) => b.push(e.payload))
    fake.fire('notification-clicked', { channelId: 'c' })
    stopA()
    stopA()
    fake.fire('notification-clicked', { channelId: 'd' })
    expect(a).toEqual([{ channelId: 'c' }])
    expect(b).toEqual([{ channelId: 'c' }, { channelId: 'd' }])
    expect(fake.calls.filter(([cmd]) => cmd === 'plugin:event|unlisten')).toHaveLength(1)
  })

  it('emits through the event command', async () => {
    await emit('ping', { n: 1 })
    expect(fake.calls).toEqual([['plugin:event|emit', { event: 'ping', payload: { n: 1 } }, undefined]])
  })

})

describe('convertFileSrc', () => {
  it.each([
    ['/home/u/.local/share/app/halvoren/downloads/a b.jpg', 'asset://localhost/%2Fhome%2Fu%2F.local%2Fshare%2Fapp%2Fhalvoren%2Fdownloads%2Fa%20b.jpg'],
    ['/d/x#1?.png', 'asset://localhost/%2Fd%2Fx%231%3F.png'],
    ['/d/../etc/passwd', 'asset://localhost/%2Fd%2F..%2Fetc%2Fpasswd'],
  ])('%s keeps the path as one segment', (path, expected) => {
    const src = convertFileSrc(path)
    expect(src).toBe(expected)
    expect(decodeURIComponent(new URL(src).pathname.slice(1))).toBe(path)
  })
})
