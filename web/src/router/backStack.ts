// The back dispatcher. Every open overlay keeps an interceptor here; screens read a non-empty
// stack as "an overlay is open" and leave Escape to it.

export type BackInterceptor = () => boolean | Promise<boolean>
export type BackFallback = () => unknown | Promise<unknown>

declare global {
  interface Window {
    __backButtonInterceptors?: BackInterceptor[]
  }
}

const interceptors: BackInterceptor[] = []
if (typeof window !== 'undefined') window.__backButtonInterceptors = interceptors

let fallback: BackFallback | null = null
let dispatching = false

export function interceptorCount(): number {
  return interceptors.length
}

export function registerInterceptor(fn: BackInterceptor): void {
  interceptors.push(fn)
}

export function removeInterceptor(fn: BackInterceptor): void {
  const index = interceptors.lastIndexOf(fn)
  if (index >= 0) interceptors.splice(index, 1)
}

export function hasInterceptors(): boolean {
  return interceptors.length > 0
}

export function setBackFallback(fn: BackFallback): () => void {
  fallback = fn
  return () => {
    if (fallback === fn) fallback = null
  }
}

/** The desktop has no hardware back button: only the fallback is installed. */
export function installBackHandling(fn: BackFallback): () => void {
  return setBackFallback(fn)
}

export async function dispatchBack(): Promise<void> {
  if (dispatching) {
    console.log('[backButton] dispatch already in progress, ignoring')
    return
  }
  dispatching = true
  // Released whatever an interceptor or the fallback does, or one failure would end back handling.
  try {
    console.log('[backButton] pressed, interceptors:', interceptors.length)
    const snapshot = interceptors.slice()
    for (let i = snapshot.length - 1; i >= 0; i--) {
      const fn = snapshot[i]
      if (!interceptors.includes(fn)) continue
      if (await fn()) return
    }
    if (typeof document !== 'undefined' && document.fullscreenElement) {
      await document.exitFullscreen().catch(() => undefined)
      return
    }
    if (fallback) {
      console.log('[backButton] no interceptor, running fallback')
      await fallback()
      return
    }
    console.log('[backButton] no interceptor or fallback, exiting app')
  } finally {
    dispatching = false
  }
}
