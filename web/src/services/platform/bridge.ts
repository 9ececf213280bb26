// The page's only way to the native side: commands, channels, events and local-file addresses.
// It wraps the transport object that the desktop program puts on the window before the page runs.

interface BridgeInternals {
  invoke(cmd: string, payload?: unknown, sideArgs?: Record<string, unknown>): Promise<unknown>
  registerChannel(onMessage: (message: unknown) => void): number
  unregisterChannel(id: number): void
  addListener(event: string, handler: (event: BridgeEvent<unknown>) => void): number
  removeListener(event: string, id: number): void
}

declare global {
  interface Window {
    __HALVOREN_INTERNALS__?: BridgeInternals
  }
}

/** A JSON argument object, or the raw bytes of the request body. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer

export interface InvokeOptions {
  /** Arguments that travel beside a raw body (for example the path of a file being written). */
  args?: Record<string, unknown>
}

export interface BridgeEvent<T> {
  event: string
  payload: T
}

export type UnlistenFn = () => void

function internals(): BridgeInternals | undefined {
  return typeof window === 'undefined' ? undefined : window.__HALVOREN_INTERNALS__
}

function required(what: string): BridgeInternals {
  const found = internals()
  if (!found) throw `command bridge unavailable: ${what}`
  return found
}

/** True inside the desktop program. */
export function isDesktop(): boolean {
  return internals() !== undefined
}

/**
 * Calls a native command. Resolves with its JSON answer, or a Uint8Array for a raw answer; rejects
 * with the command's failure text (a string).
 */
export async function invoke<T = unknown>(cmd: string, args?: InvokeArgs, options?: InvokeOptions): Promise<T> {
  const bridge = required(cmd)
  return (await bridge.invoke(cmd, args, options?.args)) as T
}

/**
 * A page callback that native code sends messages to, in order, after it was passed inside a
 * command's arguments. JSON channels deliver values, raw channels Uint8Array views.
 */
export class Channel<T = unknown> {
  readonly id: number
  onmessage: (message: T) => void

  constructor(onmessage: (message: T) => void = () => undefined) {
    this.onmessage = onmessage
    this.id = required('Channel').registerChannel((message) => this.onmessage(message as T))
  }

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    internals()?.unregisterChannel(this.id)
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id }
  }
}

/** Hears every native event of that name; answers the function that stops listening. */
export async function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<UnlistenFn> {
  const bridge = required('listen')
  await bridge.invoke('plugin:event|listen', { event })
  const id = bridge.addListener(event, handler as (event: BridgeEvent<unknown>) => void)
  let listening = true
  return () => {
    if (!listening) return
    listening = false
    bridge.removeListener(event, id)
    bridge.invoke('plugin:event|unlisten', { event }).catch(() => undefined)
  }
}

/** Sends an event to every listener of that name, in every page. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload })
}

/**
 * The address the page loads a file of the download cache from: the local-file scheme with the whole
 * absolute path as one encoded segment, so that no separator or dot segment is read by the URL parser.
 */
export function convertFileSrc(path: string): string {
  return 'asset://localhost/' + encodeURIComponent(path)
}
