import { ref } from 'vue'
import { isWideLayout } from '@/services/platform/wideLayout'
import { loadTheme, setTheme } from '@/services/theme/themeManager'
import { clearPrefs, getPref, removePref, setPref } from './keyValueStore'
import { PREF, readOnSwitch } from './preferenceKeys'

export type MessageAlignment = 'bubbles' | 'left'
export type AppLocale = 'en' | 'zh' | 'km'

export const APP_LOCALES: readonly AppLocale[] = ['en', 'zh', 'km']

export function normalizeLocale(value: unknown): AppLocale | null {
  return APP_LOCALES.includes(value as AppLocale) ? (value as AppLocale) : null
}

function normalizeAlignment(value: unknown): MessageAlignment | null {
  return value === 'bubbles' || value === 'left' ? value : null
}

const alignmentRef = ref<MessageAlignment | null>(null)
const preferredLanguageRef = ref<AppLocale | null>(null)
const uiLocaleRef = ref<AppLocale>('en')
const translationRef = ref(true)
const transcriptionRef = ref(true)
const notificationsRef = ref(true)

export async function loadAlignment(): Promise<void> {
  alignmentRef.value = normalizeAlignment(await getPref(PREF.messageAlignment))
}

export async function loadLanguagePrefs(): Promise<void> {
  const [preferred, locale, translation, transcription] = await Promise.all([
    getPref(PREF.preferredLanguage),
    getPref(PREF.locale),
    getPref(PREF.translationEnabled),
    getPref(PREF.transcriptionEnabled),
  ])
  preferredLanguageRef.value = normalizeLocale(preferred)
  uiLocaleRef.value = normalizeLocale(locale) ?? 'en'
  translationRef.value = readOnSwitch(translation)
  transcriptionRef.value = readOnSwitch(transcription)
}

export async function loadNotificationPrefs(): Promise<void> {
  notificationsRef.value = readOnSwitch(await getPref(PREF.notificationsEnabled))
}

export const alignment = () => alignmentRef.value
export const preferredLanguage = () => preferredLanguageRef.value
export const uiLocale = () => uiLocaleRef.value
export const translationEnabled = () => translationRef.value
export const transcriptionEnabled = () => transcriptionRef.value
export const notificationsEnabled = () => notificationsRef.value

async function storeOrRemove(key: string, value: string | null): Promise<void> {
  if (value === null) await removePref(key)
  else await setPref(key, value)
}

export async function setAlignment(value: MessageAlignment | null): Promise<void> {
  alignmentRef.value = normalizeAlignment(value)
  await storeOrRemove(PREF.messageAlignment, alignmentRef.value)
}

export async function setPreferredLanguage(value: AppLocale | null): Promise<void> {
  preferredLanguageRef.value = normalizeLocale(value)
  await storeOrRemove(PREF.preferredLanguage, preferredLanguageRef.value)
}

export async function setTranslationEnabled(on: boolean): Promise<void> {
  translationRef.value = on
  await setPref(PREF.translationEnabled, String(on))
}

export async function setTranscriptionEnabled(on: boolean): Promise<void> {
  transcriptionRef.value = on
  await setPref(PREF.transcriptionEnabled, String(on))
}

export async function setNotificationsEnabled(on: boolean): Promise<void> {
  notificationsRef.value = on
  await setPref(PREF.notificationsEnabled, String(on))
}

/** Memory only: the start-up watcher on the translation service stores the locale. */
export function setUiLocale(value: string): void {
  const locale = normalizeLocale(value)
  if (locale) uiLocaleRef.value = locale
}

/** Unset alignment follows the layout: left-aligned in the wide layout. */
export function isLeftAligned(wide: boolean = isWideLayout()): boolean {
  if (alignmentRef.value === 'left') return true
  if (alignmentRef.value === 'bubbles') return false
  return wide
}

export function translationTarget(): AppLocale {
  return preferredLanguageRef.value ?? uiLocaleRef.value
}

/**
 * Sign-out keeps only the display, language and notification choices: everything else in the
 * store (session, per-team keys, the other settings) goes.
 */
export async function wipeForSignOut(): Promise<void> {
  await loadNotificationPrefs()
  const theme = await loadTheme()
  const [storedAlignment, storedLocale, storedTarget, prompted] = await Promise.all([
    getPref(PREF.messageAlignment),
    getPref(PREF.locale),
    getPref(PREF.preferredLanguage),
    getPref(PREF.notificationsBlockedPrompted),
  ])
  const notifications = notificationsRef.value

  await clearPrefs()

  await setPref(PREF.notificationsEnabled, String(notifications))
  await setTheme(theme)
  const kept: Array<[string, string | null]> = [
    [PREF.messageAlignment, normalizeAlignment(storedAlignment)],
    [PREF.locale, normalizeLocale(storedLocale)],
    [PREF.preferredLanguage, normalizeLocale(storedTarget)],
    [PREF.notificationsBlockedPrompted, prompted],
  ]
  for (const [key, value] of kept) if (value !== null) await setPref(key, value)

  translationRef.value = true
  transcriptionRef.value = true
}

export const userPrefs = {
  loadAlignment,
  loadLanguagePrefs,
  loadNotificationPrefs,
  alignment,
  preferredLanguage,
  uiLocale,
  translationEnabled,
  transcriptionEnabled,
  notificationsEnabled,
  setAlignment,
  setPreferredLanguage,
  setTranslationEnabled,
  setTranscriptionEnabled,
  setNotificationsEnabled,
  setUiLocale,
  isLeftAligned,
  translationTarget,
  wipeForSignOut,
}
