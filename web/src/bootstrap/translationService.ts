import { watch, type App, type Ref } from 'vue'
import { setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { normalizeLocale, setUiLocale } from '@/services/storage/userPrefs'

/** The part of a composition-mode vue-i18n instance that start-up touches. */
export interface CompositionI18n {
  install(app: App): void
  global: { locale: Ref<string>; fallbackLocale: Ref<unknown> }
}

/** Start on the stored locale (unknown ones read as English) and store every later change. */
export function startTranslationService(i18n: CompositionI18n, storedLocale: string | null): void {
  const locale = normalizeLocale(storedLocale) ?? 'en'
  i18n.global.fallbackLocale.value = 'en'
  i18n.global.locale.value = locale
  setUiLocale(locale)
  watch(i18n.global.locale, (next) => {
    setUiLocale(next)
    setPref(PREF.locale, next).catch((error: unknown) => console.warn('[i18n] locale not stored', error))
  })
}
