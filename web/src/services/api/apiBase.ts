// The chat service's origin: every REST path and the team socket hang off it.

// The test build is pointed at a service on a loopback port of each end-to-end test's choosing; the
// program hands the address over before the page's scripts run. Other builds never read it.
const testServiceUrl: string | undefined =
  import.meta.env.MODE === 'test' ? (globalThis as { __HALVOREN_SERVICE_URL__?: string }).__HALVOREN_SERVICE_URL__ : undefined

export const API_BASE: string = String(testServiceUrl || import.meta.env.VITE_API_URL || 'http://localhost:8080').replace(/\/+$/, '')

/** Paths always begin with "/". */
export function apiUrl(path: string): string {
  return API_BASE + path
}

/** The socket follows the base's scheme: ws for a plain http base (tests, local demo), wss for https. */
export function socketOrigin(base: string = API_BASE): string {
  const url = new URL(base)
  const scheme = url.protocol === 'http:' ? 'ws:' : 'wss:'
  return `${scheme}//${url.host}`
}
