import { readonly, ref } from 'vue'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { tokenColor } from './tokenColor'

export type ThemePreference = 'light' | 'dark' | 'system'
export type ResolvedTheme = 'light' | 'dark'

const DARK_QUERY = '(prefers-color-scheme: dark)'

const preference = ref<ThemePreference>('system')
export const themePreference = readonly(preference)

let schemeQuery: MediaQueryList | null = null

function darkQuery(): MediaQueryList | null {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return null
  return window.matchMedia(DARK_QUERY)
}

export function normalizeTheme(value: unknown): ThemePreference {
  return value === 'light' || value === 'dark' || value === 'system' ? value : 'system'
}

/** Without media-query support "system" reads as dark, like the pre-boot stamp. */
export function resolveTheme(pref: ThemePreference): ResolvedTheme {
  if (pref !== 'system') return pref
  const query = darkQuery()
  if (!query) return 'dark'
  return query.matches ? 'dark' : 'light'
}

function applyTheme(theme: ResolvedTheme): void {
  if (typeof document === 'undefined') return
  document.documentElement.setAttribute('data-theme', theme)
  const meta = document.querySelector('meta[name="theme-color"]')
  const background = tokenColor('background')
  if (meta && background) meta.setAttribute('content', background)
}

function onSchemeChange(): void {
  if (preference.value === 'system') applyTheme(resolveTheme('system'))
}

function followSystemScheme(follow: boolean): void {
  if (follow && !schemeQuery) {
    schemeQuery = darkQuery()
    schemeQuery?.addEventListener('change', onSchemeChange)
  } else if (!follow && schemeQuery) {
    schemeQuery.removeEventListener('change', onSchemeChange)
    schemeQuery = null
  }
}

// The pre-boot stamp reads local storage synchronously before any script; keep it current.
function mirror(pref: ThemePreference): void {
  try {
    localStorage.setItem(PREF.theme, pref)
  } catch {
    /* the stamp falls back to dark */
  }
}

function adopt(pref: ThemePreference): void {
  preference.value = pref
  mirror(pref)
  followSystemScheme(pref === 'system')
  applyTheme(resolveTheme(pref))
}

export async function loadTheme(): Promise<ThemePreference> {
  const pref = normalizeTheme(await getPref(PREF.theme))
  adopt(pref)
  return pref
}

export async function setTheme(value: ThemePreference): Promise<void> {
  const pref = normalizeTheme(value)
  adopt(pref)
  await setPref(PREF.theme, pref)
}

export const themeManager = { loadTheme, setTheme, themePreference, resolveTheme, tokenColor }
