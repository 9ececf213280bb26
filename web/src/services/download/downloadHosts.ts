// The hosts the file cache downloads from: the chat service and its object storage, nothing else.
// A message may carry any address; fetching it natively would bypass the page's policy.

const LOOPBACK = new Set(['localhost', '127.0.0.1', '[::1]'])

/** A service on this machine (tests, the demo) names itself by either loopback name. */
function sameService(url: URL, api: URL): boolean {
  if (url.protocol !== api.protocol) return false
  if (url.host === api.host) return true
  return LOOPBACK.has(api.hostname) && LOOPBACK.has(url.hostname) && url.port === api.port
}

const STORAGE_HOST = String(import.meta.env.VITE_STORAGE_HOST || 's3.halvoren.example').toLowerCase()

export function admittedDownloadUrl(url: string, apiBase: string, storageHost: string = STORAGE_HOST): boolean {
  let parsed: URL
  let api: URL
  try {
    parsed = new URL(url)
    api = new URL(apiBase)
  } catch {
    return false
  }
  if (parsed.username || parsed.password) return false
  if (sameService(parsed, api)) return true
  if (parsed.protocol !== 'https:') return false
  const host = parsed.hostname.toLowerCase()
  return host === storageHost || host.endsWith(`.${storageHost}`)
}
