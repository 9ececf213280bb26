import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { toast } from '@/components/shell/toast'
import { i18n } from '@/i18n'
import { siteLinks } from '@/services/platform/siteLinks'
import { clearPrefs, getPref } from '@/services/storage/keyValueStore'
import { loadAlignment, loadLanguagePrefs, setPreferredLanguage, setUiLocale } from '@/services/storage/userPrefs'
import { useChatStore } from '@/stores/chat/chatStore'
import { byTest, click, mountScreen, translate } from '../testing/screenMount'
import SettingsView from './SettingsView.vue'

const fakes = vi.hoisted(() => ({
  autoDownload: false,
  stored: [] as boolean[],
  check: (async () => null) as () => Promise<unknown>,
  opened: [] as string[],
  themes: [] as string[],
}))

vi.mock('@/services/download/downloads', () => ({
  downloadPolicy: async () => ({ autoDownloadOnMobileData: fakes.autoDownload }),
  setAutoDownloadOnMobileData: async (on: boolean) => void fakes.stored.push(on),
  cacheUsage: async () => 0,
  getCacheCap: async () => 524288000,
  listCachedDownloads: async () => [],
  downloadStats: () => ({ failures: 0, lastError: null, lastFailedUrl: null, indexWriteFailures: 0, indexAvailable: true }),
  diskUsage: async () => ({ bytes: 0, fileCount: 0 }),
  setCacheCap: async () => undefined,
  runMaintenance: async () => undefined,
  sweepExpired: async () => 0,
  clearDownloadCache: async () => undefined,
  onCacheChange: () => () => undefined,
}))
vi.mock('@/services/notifications/updater', () => ({ updatesSupported: () => true, checkForUpdate: () => fakes.check() }))
vi.mock('@/services/platform/inAppBrowser', () => ({ openExternal: async (url: string) => void fakes.opened.push(url) }))
vi.mock('@/services/theme/themeManager', async (original) => ({
  ...(await original<typeof import('@/services/theme/themeManager')>()),
  setTheme: async (value: string) => void fakes.themes.push(value),
}))

// A switch row hands its test id to the switch's own checkbox.
const switchOf = (id: string) => byTest(id) as HTMLInputElement | null
const isOn = (id: string) => switchOf(id)!.checked
const trailing = (id: string) => byTest(id)?.textContent ?? ''

beforeEach(async () => {
  document.body.innerHTML = ''
  await clearPrefs()
  await loadAlignment()
  await loadLanguagePrefs()
  setUiLocale('en')
  i18n.global.locale.value = 'en'
  Object.assign(fakes, { autoDownload: false, stored: [], check: async () => null, opened: [], themes: [] })
  toast.visible = false
})

describe('the settings screen', () => {
  it('alignment: unset shows on, off stores "bubbles", on again stores "left"', async () => {
    await mountScreen(SettingsView)
    expect(isOn('settings-align-left')).toBe(true)
    await click(switchOf('settings-align-left'))
    expect(await getPref('message_alignment')).toBe('bubbles')
    await click(switchOf('settings-align-left'))
    expect(await getPref('message_alignment')).toBe('left')
  })

  it('the translation language follows the interface language until one is chosen', async () => {
    await mountScreen(SettingsView)
    expect(trailing('settings-translation-language')).toContain('English')
    await click(byTest('settings-app-language'))
    await click([...document.querySelectorAll('[role="radio"]')].find((option) => option.textContent?.includes('ខ្មែរ')))
    await vi.waitFor(() => expect(i18n.global.locale.value).toBe('km'), { timeout: 15_000 })
    await flushPromises()
    expect(trailing('settings-app-language')).toContain('ខ្មែរ')
    expect(trailing('settings-translation-language')).toContain('ខ្មែរ')
    i18n.global.locale.value = 'en'
  })

  it('a stored translation language is shown instead of the interface language', async () => {
    await setPreferredLanguage('zh')
    await mountScreen(SettingsView)
    expect(trailing('settings-translation-language')).toContain('中文')
  })

  it.each([
    { features: { translation: false, transcription: false }, shown: [false, false] },
    { features: { translation: true, transcription: false }, shown: [true, false] },
    { features: { translation: true, transcription: true }, shown: [true, true] },
  ])('the translate and transcript switches with features $features', async ({ features, shown }) => {
    const { wrapper } = await mountScreen(SettingsView)
    Object.assign(useChatStore().config.features, features)
    await wrapper.vm.$nextTick()
    expect([!!byTest('settings-translate'), !!byTest('settings-transcribe')]).toEqual(shown)
    if (shown[0]) {
      await click(switchOf('settings-translate'))
      expect(await getPref('translation_enabled')).toBe('false')
    }
  })

  it('the auto-download switch shows and stores the policy flag; the theme is applied at once', async () => {
    fakes.autoDownload = true
    await mountScreen(SettingsView)
    expect(isOn('settings-auto-download')).toBe(true)
    await click(switchOf('settings-auto-download'))
    expect(fakes.stored).toEqual([false])
    await click(byTest('settings-theme')!.querySelector('[data-value="dark"]'))
    expect(fakes.themes).toEqual(['dark'])
    expect(byTest('settings-theme')!.querySelector('[data-value="dark"]')!.getAttribute('aria-pressed')).toBe('true')
  })

  it.each([
    { name: 'no update', check: async () => null, message: translate('updater.upToDate'), kind: 'default' },
    { name: 'a failure', check: async () => Promise.reject(new Error('down')), message: translate('updater.checkFailed'), kind: 'error' },
    { name: 'an update', check: async () => ({ version: '9.9.9' }), message: null, kind: null },
  ])('checking for updates with $name', async ({ check, message, kind }) => {
    fakes.check = check
    vi.spyOn(console, 'warn').mockImplementation(() => undefined)
    await mountScreen(SettingsView)
    await click(byTest('settings-check-updates'))
    expect(toast.visible ? [toast.message, toast.kind] : [null, null]).toEqual([message, kind])
  })

  it('"What\'s new" opens the release notes address of the build', async () => {
    await mountScreen(SettingsView)
    await click(byTest('settings-whats-new'))
    expect(fakes.opened).toEqual([siteLinks.releaseNotes])
  })
})
