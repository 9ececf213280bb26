import { watch } from 'vue'
import { createI18n } from 'vue-i18n'
import en from './locales/en.json'
import { FALLBACK_LOCALE, resolveLocale, type AppLocale } from './locale'
import { pluralFormIndex } from './plural'
import './fonts.css'

export { APP_LOCALES, FALLBACK_LOCALE, isAppLocale, resolveLocale, type AppLocale } from './locale'

// The imports are compiled message trees, not strings; typing them by the English key set keeps `t` keys checked.
export type Catalogue = typeof en
export type Catalogues = Partial<Record<AppLocale, Catalogue>> & { en: Catalogue }

// English is the fallback and ships with the page; the others are chunks of their own, so the page
// holds only the catalogue in use (the Khmer one alone is twice the English).
const loaders: Record<Exclude<AppLocale, 'en'>, () => Promise<{ default: unknown }>> = {
  km: () => import('./locales/km.json'),
  zh: () => import('./locales/zh.json'),
}

export function createAppI18n(messages: Catalogues = { en }) {
  return createI18n<[Catalogue], AppLocale, false>({
    legacy: false,
    locale: FALLBACK_LOCALE,
    fallbackLocale: FALLBACK_LOCALE,
    messages: messages as Record<AppLocale, Catalogue>,
    pluralRules: { en: pluralFormIndex, km: pluralFormIndex, zh: pluralFormIndex },
    // A key missing from a translation falls back to English by design; no console noise.
    fallbackWarn: false,
    missingWarn: false,
  })
}

export type AppI18n = ReturnType<typeof createAppI18n>

export const i18n = createAppI18n()

const loading = new WeakMap<AppI18n, Map<AppLocale, Promise<void>>>()

/** Makes `locale`'s catalogue part of `instance`; loads it once, answers when it is there. */
export function loadCatalogue(locale: AppLocale, instance: AppI18n = i18n): Promise<void> {
  if (locale === 'en' || instance.global.availableLocales.includes(locale)) return Promise.resolve()
  let pending = loading.get(instance)
  if (!pending) loading.set(instance, (pending = new Map()))
  let load = pending.get(locale)
  if (!load) {
    load = loaders[locale]().then(
      (module) => instance.global.setLocaleMessage(locale, module.default as Catalogue),
      (error: unknown) => {
        // A later switch tries again; English shows meanwhile.
        pending.delete(locale)
        console.error('[i18n] catalogue not loaded', locale, error)
      },
    )
    pending.set(locale, load)
  }
  return load
}

// Whoever changes the locale gets its catalogue; start-up loads the stored one before the first paint.
watch(i18n.global.locale, (locale) => void loadCatalogue(resolveLocale(locale)))

/** Applies the stored `locale` preference once its catalogue is there; answers the catalogue in use. */
export async function setLocale(stored: unknown): Promise<AppLocale> {
  const locale = resolveLocale(stored)
  await loadCatalogue(locale)
  i18n.global.locale.value = locale
  return locale
}
