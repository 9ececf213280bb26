import { invoke } from './bridge'

const WEB_SCHEME = /^https?:\/\//i
// A leading "name:" that is not a port ("host:8080/...") names some other scheme.
const OTHER_SCHEME = /^[a-z][a-z0-9+.-]*:(?!\d+(?:[/?#]|$))/i
// These never become web addresses, whatever follows them ("tel:123" would otherwise read as host:port).
const NEVER_WEB = /^(?:javascript|vbscript|data|file|blob|mailto|tel|sms):/i

/**
 * The http(s) address that an outside link may open, or null. Text with another scheme is refused
 * rather than prefixed, and so is any address carrying credentials: "mailto:a@b.example" must not
 * turn into https://mailto:a@b.example, a web site with a user name and password.
 */
export function normalizeExternalUrl(text: string): URL | null {
  const trimmed = String(text ?? '').trim()
  let candidate = trimmed
  if (!WEB_SCHEME.test(trimmed)) {
    if (NEVER_WEB.test(trimmed) || OTHER_SCHEME.test(trimmed)) return null
    candidate = `https://${trimmed}`
  }
  let url: URL
  try {
    url = new URL(candidate)
  } catch {
    return null
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null
  if (url.username !== '' || url.password !== '') return null
  if (url.hostname === '') return null
  return url
}

export async function openExternal(text: string): Promise<void> {
  const url = normalizeExternalUrl(text)
  if (!url) {
    console.warn('[in-app-browser] refusing to open', text)
    return
  }
  const href = url.toString()
  try {
    await invoke('plugin:opener|open_url', { url: href })
    return
  } catch (error) {
    console.warn('[in-app-browser] desktop open failed', error instanceof Error ? error.message : String(error))
  }
  try {
    window.open(href, '_blank', 'noopener,noreferrer')
  } catch {
    console.warn('[in-app-browser] window.open was blocked', href)
  }
}
