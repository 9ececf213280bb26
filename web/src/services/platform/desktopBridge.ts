// The command bridge's page-side module (bridge.ts) lands separately. Until it does, this is the one
// place that knows it may be missing: desktop detection falls back to the IPC handler's presence and
// commands reject, so callers keep their failure paths.

export interface BridgeModule {
  invoke: <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>
  isDesktop: () => boolean
}

const found = Object.values(import.meta.glob<BridgeModule>('./bridge.ts', { eager: true }))[0] as
  | BridgeModule
  | undefined

interface WebkitWindow {
  webkit?: { messageHandlers?: Record<string, unknown> }
}

function hasIpcHandler(): boolean {
  if (typeof window === 'undefined') return false
  return !!(window as unknown as WebkitWindow).webkit?.messageHandlers?.ipc
}

export function bridgeReportsDesktop(): boolean {
  return found ? found.isDesktop() : hasIpcHandler()
}

export function invokeCommand<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  if (!found) return Promise.reject(new Error(`command bridge unavailable: ${cmd}`))
  return found.invoke<T>(cmd, args)
}
