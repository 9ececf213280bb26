// The service's public pages the program opens: fixed when it is built, never taken from the
// service's answers, so a service cannot send the user elsewhere. Only https addresses are taken.
export interface SiteLinks {
  privacy: string
  terms: string
  releaseNotes: string
}

const DEFAULTS: SiteLinks = {
  privacy: 'https://halvoren.example/privacy',
  terms: 'https://halvoren.example/terms',
  releaseNotes: 'https://halvoren.example/releases',
}

function httpsOr(value: string | undefined, fallback: string): string {
  try {
    const url = new URL(String(value ?? '').trim())
    return url.protocol === 'https:' && url.hostname && !url.username && !url.password ? url.href : fallback
  } catch {
    return fallback
  }
}

/** The addresses from the build settings given; a missing or unsafe one falls back to the default. */
export function siteLinksFrom(env: Partial<Record<'VITE_PRIVACY_URL' | 'VITE_TERMS_URL' | 'VITE_RELEASE_NOTES_URL', string>>): SiteLinks {
  return {
    privacy: httpsOr(env.VITE_PRIVACY_URL, DEFAULTS.privacy),
    terms: httpsOr(env.VITE_TERMS_URL, DEFAULTS.terms),
    releaseNotes: httpsOr(env.VITE_RELEASE_NOTES_URL, DEFAULTS.releaseNotes),
  }
}

export const siteLinks: Readonly<SiteLinks> = Object.freeze(siteLinksFrom(import.meta.env))
