// A stand-in for the transport the desktop program injects: answers commands from a table,
// records every call, and lets a test fire native events and channel messages.
import type { BridgeEvent } from '../bridge'

type Answer = (args: Record<string, unknown>) => unknown

export interface FakeDesktopBridge {
  calls: Array<{ cmd: string; args: Record<string, unknown> }>
  answer(cmd: string, fn: Answer): void
  fire(event: string, payload: unknown): void
  deliver(channelId: number, message: unknown): void
  commands(): string[]
  remove(): void
}

export function installFakeDesktopBridge(): FakeDesktopBridge {
  const answers = new Map<string, Answer>()
  const channels = new Map<number, (message: unknown) => void>()
  const listeners = new Map<number, { event: string; fn: (event: BridgeEvent<unknown>) => void }>()
  const calls: FakeDesktopBridge['calls'] = []
  let next = 1
  window.__HALVOREN_INTERNALS__ = {
    async invoke(cmd, payload) {
      const args = (payload ?? {}) as Record<string, unknown>
      if (!cmd.startsWith('plugin:event|')) calls.push({ cmd, args })
      const fn = answers.get(cmd)
      return fn ? await fn(args) : null
    },
    registerChannel(fn) {
      const id = next++
      channels.set(id, fn)
      return id
    },
    unregisterChannel: (id) => void channels.delete(id),
    addListener(event, fn) {
      const id = next++
      listeners.set(id, { event, fn })
      return id
    },
    removeListener: (_event, id) => void listeners.delete(id),
  }
  return {
    calls,
    answer: (cmd, fn) => void answers.set(cmd, fn),
    fire(event, payload) {
      for (const listener of [...listeners.values()]) if (listener.event === event) listener.fn({ event, payload })
    },
    deliver: (id, message) => channels.get(id)?.(message),
    commands: () => calls.map((call) => call.cmd),
    remove: () => void delete window.__HALVOREN_INTERNALS__,
  }
}

/** The id of the channel passed as `key` in a recorded call's arguments. */
export function channelIdOf(args: Record<string, unknown>, key: string): number {
  return (args[key] as { toJSON(): { __channel__: number } }).toJSON().__channel__
}
