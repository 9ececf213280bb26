// Media that other people's messages point at is fetched without a click only from our own service,
// storage and media hosts: a sender must not make every reader's machine fetch an address of theirs.
import { API_BASE } from '@/services/api/apiBase'

function configuredHosts(): Set<string> {
  const hosts = new Set<string>()
  for (const value of [API_BASE, import.meta.env.VITE_MEDIA_HOST, import.meta.env.VITE_STORAGE_HOST]) {
    if (!value) continue
    try {
      hosts.add(new URL(/^[a-z]+:\/\//i.test(value) ? value : `https://${value}`).host.toLowerCase())
    } catch {
      // a malformed setting allows nothing
    }
  }
  return hosts
}

let hosts: Set<string> | null = null

export function isTrustedMediaUrl(url: string | null | undefined, allowed: Set<string> = (hosts ??= configuredHosts())): boolean {
  if (!url) return false
  let parsed: URL
  try {
    parsed = new URL(url)
  } catch {
    return false
  }
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') return false
  if (parsed.username || parsed.password) return false
  return allowed.has(parsed.host.toLowerCase())
}
