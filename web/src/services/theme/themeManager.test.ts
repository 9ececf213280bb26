import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { loadTheme, resolveTheme, setTheme, themePreference } from './themeManager'

// A controllable "(prefers-color-scheme: dark)" query.
function fakeScheme(dark: boolean) {
  const listeners = new Set<(e: { matches: boolean }) => void>()
  const query = {
    matches: dark,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: (e: { matches: boolean }) => void) => listeners.delete(fn),
  }
  vi.stubGlobal('matchMedia', () => query)
  return {
    flip(next: boolean) {
      query.matches = next
      for (const fn of listeners) fn({ matches: next })
    },
    listenerCount: () => listeners.size,
  }
}

const root = document.documentElement
let meta: HTMLMetaElement

beforeEach(async () => {
  await clearPrefs()
  meta = document.createElement('meta')
  meta.name = 'theme-color'
  meta.content = '#1b1f28'
  document.head.append(meta)
  root.style.setProperty('--color-background', '#123456')
})

afterEach(async () => {
  meta.remove()
  root.removeAttribute('style')
  root.removeAttribute('data-theme')
  await setTheme('dark')
  vi.unstubAllGlobals()
})

describe('themeManager', () => {
  it.each([
    ['light', false, 'light', 'light'],
    ['dark', false, 'dark', 'dark'],
    ['system', true, 'system', 'dark'],
    ['system', false, 'system', 'light'],
    ['sepia', true, 'system', 'dark'],
    [null, false, 'system', 'light'],
  ])('stored %s with a dark system=%s reads %s and shows %s', async (stored, systemDark, pref, shown) => {
    fakeScheme(systemDark)
    if (stored !== null) await setPref('theme', stored)
    expect(await loadTheme()).toBe(pref)
    expect(themePreference.value).toBe(pref)
    expect(root.getAttribute('data-theme')).toBe(shown)
    expect(localStorage.getItem('theme')).toBe(pref)
    expect(meta.content).toBe('#123456')
  })

  it('follows the system scheme only while the preference is "system"', async () => {
    const scheme = fakeScheme(false)
    await setTheme('system')
    scheme.flip(true)
    expect(root.getAttribute('data-theme')).toBe('dark')
    await setTheme('light')
    expect(scheme.listenerCount()).toBe(0)
    scheme.flip(false)
    scheme.flip(true)
    expect(root.getAttribute('data-theme')).toBe('light')
    expect(await getPref('theme')).toBe('light')
  })

  it('resolves "system" as dark without media queries', () => {
    vi.stubGlobal('matchMedia', undefined)
    expect(resolveTheme('system')).toBe('dark')
  })
})
