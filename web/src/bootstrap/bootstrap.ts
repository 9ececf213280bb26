import { createApp } from 'vue'
import { createPinia } from 'pinia'
import App from '@/App.vue'
import { createAppRouter } from '@/router'
import { initCrashReporting, reportError } from '@/services/platform/analytics'
import { getPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { loadAlignment, loadLanguagePrefs, loadNotificationPrefs } from '@/services/storage/userPrefs'
import { loadTheme } from '@/services/theme/themeManager'
import { showFatalStartScreen } from './fatalStartScreen'
import { stampRoot } from './stampRoot'
import { startupLayers, type StartupLayers } from './startupLayers'
import { i18n, loadCatalogue, resolveLocale } from '@/i18n'
import { startTranslationService } from './translationService'

/** Start-up, in a fixed order; any failure before the mount ends on the fatal start screen. */
export async function bootstrap(layers: StartupLayers = startupLayers): Promise<void> {
  try {
    stampRoot()

    try {
      initCrashReporting()
    } catch (error) {
      console.error('[analytics] sentry init failed', error)
    }

    const app = createApp(App)
    app.config.errorHandler = (error) => {
      console.error('Unhandled Vue error', error)
      reportError(error, 'vue')
    }
    app.use(createPinia())

    const session = layers.session
    const auth = session?.useAuthStore() ?? null
    let sessionRestore: Promise<unknown> = Promise.resolve()
    if (session && auth) {
      session.onTokenRefreshed((token) => auth.setToken(token))
      session.onSessionEnded(() => auth.purgeLocalData())
      sessionRestore = auth.loadSession()
      // Awaited again before the router starts; only the unhandled-rejection noise is silenced here.
      sessionRestore.catch(() => undefined)
    }

    const [storedLocale] = await Promise.all([
      // The stored language's catalogue is there before the first paint.
      getPref(PREF.locale).then(async (locale) => {
        await loadCatalogue(resolveLocale(locale))
        return locale
      }),
      loadNotificationPrefs(),
      loadTheme(),
      loadAlignment(),
      loadLanguagePrefs(),
      ...layers.parallelLoads.map((load) => load()),
    ])

    startTranslationService(i18n, storedLocale)

    await sessionRestore

    const router = createAppRouter({
      isLoggedIn: () => auth?.isLoggedIn ?? false,
      rememberRedirect: (path) => session?.rememberRedirect(path),
    })
    app.use(router)
    app.use(i18n)
    app.mount('#app')
    // Read by the start-up benchmark: time from navigation start to the mounted root.
    performance.mark('halvoren:root-mounted')
  } catch (error) {
    console.error('Failed to bootstrap app', error)
    reportError(error, 'bootstrap')
    showFatalStartScreen(error)
  }
}
