import { createI18n } from 'vue-i18n'
import en from './locales/en.json'
import km from './locales/km.json'
import zh from './locales/zh.json'
import { FALLBACK_LOCALE, resolveLocale, type AppLocale } from './locale'
import { pluralFormIndex } from './plural'
import './fonts.css'

export { APP_LOCALES, FALLBACK_LOCALE, isAppLocale, resolveLocale, type AppLocale } from './locale'

// The imports are compiled message trees, not strings; typing them by the English key set keeps `t` keys checked.
export type Catalogue = typeof en
export type Catalogues = Record<AppLocale, Catalogue>

export const catalogues: Catalogues = { en, km: km as Catalogue, zh: zh as Catalogue }

export function createAppI18n(messages: Catalogues = catalogues) {
  return createI18n<[Catalogue], AppLocale, false>({
    legacy: false,
    locale: FALLBACK_LOCALE,
    fallbackLocale: FALLBACK_LOCALE,
    messages,
    pluralRules: { en: pluralFormIndex, km: pluralFormIndex, zh: pluralFormIndex },
    // A key missing from a translation falls back to English by design; no console noise.
    fallbackWarn: false,
    missingWarn: false,
  })
}

export const i18n = createAppI18n()

/** Applies the stored `locale` preference; answers the catalogue actually in use. */
export function setLocale(stored: unknown): AppLocale {
  const locale = resolveLocale(stored)
  i18n.global.locale.value = locale
  return locale
}
