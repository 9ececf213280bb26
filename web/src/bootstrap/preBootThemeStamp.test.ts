import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { resolveTheme, setTheme } from '@/services/theme/themeManager'

// The inline script of index.html runs before any module; it must agree with the theme manager.
const page = readFileSync(fileURLToPath(new globalThis.URL('../../index.html', import.meta.url).href), 'utf8')
const inlineScripts = [...page.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1])
const stamp = new Function(inlineScripts[0] ?? '')

function systemScheme(dark: boolean | 'missing') {
  vi.stubGlobal('matchMedia', dark === 'missing' ? undefined : () => ({ matches: dark, addEventListener() {}, removeEventListener() {} }))
}

afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  localStorage.clear()
  document.documentElement.removeAttribute('data-theme')
})

describe('pre-boot theme stamp', () => {
  it('is the page’s only inline script, beside the nonce-carrying style', () => {
    expect(inlineScripts).toHaveLength(1)
    expect(page).toContain('<style nonce="__STYLE_NONCE__">')
  })

  it.each([
    ['light', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['sepia', true, 'dark'],
    [null, false, 'light'],
    ['system', 'missing', 'dark'],
  ] as const)('stored %s with a dark system=%s paints %s, as the theme manager does', async (stored, dark, expected) => {
    systemScheme(dark)
    if (stored) localStorage.setItem('theme', stored)
    stamp()
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected)
    await setTheme(stored as 'light')
    expect(document.documentElement.getAttribute('data-theme')).toBe(expected)
    expect(resolveTheme(stored === 'light' || stored === 'dark' ? stored : 'system')).toBe(expected)
  })

  it('paints dark when local storage cannot be read', () => {
    systemScheme(false)
    vi.stubGlobal('localStorage', {
      getItem() {
        throw new Error('SecurityError')
      },
    })
    stamp()
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark')
  })
})
