// Media that other people's messages point at is fetched without a click only from our own service,
// storage and media hosts: a sender must not make every reader's machine fetch an address of theirs.
import { API_BASE } from '@/services/api/apiBase'
import { admittedDownloadUrl } from '@/services/download/downloadHosts'

const MEDIA_HOST = String(import.meta.env.VITE_MEDIA_HOST || '').toLowerCase()

export function isTrustedMediaUrl(url: string | null | undefined, apiBase: string = API_BASE, mediaHost: string = MEDIA_HOST): boolean {
  if (!url) return false
  if (admittedDownloadUrl(url, apiBase)) return true
  try {
    const parsed = new URL(url)
    return !!mediaHost && parsed.protocol === 'https:' && !parsed.username && !parsed.password && parsed.hostname.toLowerCase() === mediaHost
  } catch {
    return false
  }
}
