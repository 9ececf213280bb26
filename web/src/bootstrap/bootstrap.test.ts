import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { i18n } from '@/i18n'
import { clearPrefs, getPref, setPref } from '@/services/storage/keyValueStore'
import { uiLocale } from '@/services/storage/userPrefs'
import { bootstrap } from './bootstrap'
import type { SessionLayer, StartupLayers } from './startupLayers'

interface MountedRoot extends HTMLElement {
  __vue_app__?: { unmount(): void; config: { globalProperties: { $router: { isReady(): Promise<void>; currentRoute: { value: { fullPath: string } } } } } }
}

function appRoot(): MountedRoot {
  return document.getElementById('app') as MountedRoot
}

function sessionLayer(loadSession: () => Promise<unknown>, signedIn: boolean, calls: string[]): SessionLayer {
  return {
    useAuthStore: () => ({
      isLoggedIn: signedIn,
      setToken: (token: string) => calls.push(`setToken ${token}`),
      purgeLocalData: () => calls.push('purge'),
      loadSession: () => (calls.push('loadSession'), loadSession()),
    }),
    onTokenRefreshed: (hook) => {
      calls.push('onTokenRefreshed')
      hook('t2')
    },
    onSessionEnded: () => calls.push('onSessionEnded'),
    rememberRedirect: (path) => calls.push(`remember ${path}`),
  }
}

beforeEach(async () => {
  await clearPrefs()
  document.body.innerHTML = '<div id="app"></div>'
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  window.history.replaceState(null, '', '/')
})

afterEach(() => {
  appRoot()?.__vue_app__?.unmount()
  vi.restoreAllMocks()
})

describe('bootstrap', () => {
  it('ends on the fatal start screen when the session restore fails', async () => {
    const calls: string[] = []
    const layers: StartupLayers = {
      session: sessionLayer(() => Promise.reject(new Error('cache <b>locked</b>')), false, calls),
      parallelLoads: [],
    }
    await bootstrap(layers)
    expect(appRoot().querySelector('h1')?.textContent).toBe('Halvoren failed to start')
    expect(appRoot().querySelector('pre')?.textContent).toMatch(/^cache <b>locked<\/b>\n\n/)
    expect(appRoot().querySelector('b')).toBeNull()
    expect(appRoot().__vue_app__).toBeUndefined()
    expect(console.error).toHaveBeenCalledWith('Failed to bootstrap app', expect.any(Error))
  })

  it('ends on the fatal start screen when a parallel load fails', async () => {
    await bootstrap({ session: null, parallelLoads: [() => Promise.reject(new Error('no network status'))] })
    expect(appRoot().querySelector('pre')?.textContent).toContain('no network status')
  })

  it.each([
    ['km', 'km', 'បញ្ជាក់'],
    ['te', 'en', 'Confirm'],
    [null, 'en', 'Confirm'],
  ])('starts on stored locale %s as %s and stores later changes', async (stored, locale, confirm) => {
    if (stored) await setPref('locale', stored)
    await bootstrap({ session: null, parallelLoads: [] })
    // The catalogue is there when the root mounts, not a moment later.
    expect([i18n.global.locale.value, uiLocale(), i18n.global.t('confirm')]).toEqual([locale, locale, confirm])
    i18n.global.locale.value = 'zh'
    await Promise.resolve()
    await Promise.resolve()
    expect([await getPref('locale'), uiLocale()]).toEqual(['zh', 'zh'])
  })

  it('wires the session hooks, restores the session before routing and mounts', async () => {
    const calls: string[] = []
    let finishRestore!: () => void
    const restore = new Promise<void>((resolve) => (finishRestore = resolve))
    window.history.replaceState(null, '', '/inbox')
    const started = bootstrap({ session: sessionLayer(() => restore, true, calls), parallelLoads: [] })
    await new Promise((resolve) => setTimeout(resolve, 0))
    expect(appRoot().__vue_app__).toBeUndefined()
    finishRestore()
    await started
    const app = appRoot().__vue_app__!
    await app.config.globalProperties.$router.isReady()
    expect(app.config.globalProperties.$router.currentRoute.value.fullPath).toBe('/inbox')
    expect(calls).toEqual(['onTokenRefreshed', 'setToken t2', 'onSessionEnded', 'loadSession'])
    expect(document.documentElement.getAttribute('data-platform')).toBe('web')
  })
})
