// The hosts the file cache downloads from: the chat service and its object storage, nothing else.
// A message may carry any address; fetching it natively would bypass the page's policy.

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
  if (parsed.protocol === api.protocol && parsed.host === api.host) return true
  if (parsed.protocol !== 'https:') return false
  const host = parsed.hostname.toLowerCase()
  return host === storageHost || host.endsWith(`.${storageHost}`)
}
