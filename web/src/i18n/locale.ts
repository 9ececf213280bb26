export const APP_LOCALES = ['en', 'km', 'zh'] as const
export type AppLocale = (typeof APP_LOCALES)[number]
export const FALLBACK_LOCALE: AppLocale = 'en'

export function isAppLocale(value: unknown): value is AppLocale {
  return typeof value === 'string' && (APP_LOCALES as readonly string[]).includes(value)
}

/**
 * Maps the stored `locale` preference to a catalogue. Anything we have no
 * catalogue for becomes English outright, so that `te` answers from the
 * English catalogue too instead of reporting every key as missing.
 */
export function resolveLocale(stored: unknown): AppLocale {
  return isAppLocale(stored) ? stored : FALLBACK_LOCALE
}
