// The machine's online flag, from the web view's online and offline events.

type NetworkListener = (online: boolean) => void

let online = true
let started = false
const listeners = new Set<NetworkListener>()

function set(next: boolean): void {
  if (next === online) return
  online = next
  for (const listener of [...listeners]) {
    try {
      listener(next)
    } catch (error) {
      console.error('[network] listener error', error)
    }
  }
}

export function startNetworkStatus(): void {
  if (started) return
  started = true
  online = typeof navigator === 'undefined' || typeof navigator.onLine !== 'boolean' ? true : navigator.onLine
  window.addEventListener('online', () => set(true))
  window.addEventListener('offline', () => set(false))
}

export function isNetworkOnline(): boolean {
  return online
}

export function connectionType(): 'wifi' | 'none' {
  return online ? 'wifi' : 'none'
}

export function onNetworkChange(listener: NetworkListener): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}
