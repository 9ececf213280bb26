// Test build only (`vite build --mode test`): what the end-to-end tests need to reach in the real
// window before screens exist that open it. The production build drops the whole block.
import type { App } from 'vue'
import type { Router } from 'vue-router'
import { startupLayers } from './startupLayers'

/** Session storage key: its text becomes the error of one failed start-up. */
export const FAIL_START_KEY = 'halvoren-test:fail-start'
export const OVERLAY_HARNESS_PATH = '/test/overlays'

export interface ThemeSample {
  theme: string | null
  background: string
  /** consecutive animation frames that showed this sample */
  frames: number
  at: number
}

export interface TestHooks {
  /** The root's theme and background before any app code ran, then every change frame by frame. */
  themeFrames: ThemeSample[]
  themeWatchDone: boolean
  openOverlayHarness(): Promise<string>
}

/** The router of the mounted app; hooks reach screens through it. */
export function mountedRouter(): Router {
  const host = document.getElementById('app') as (HTMLElement & { __vue_app__?: App }) | null
  const router = host?.__vue_app__?.config.globalProperties.$router as Router | undefined
  if (!router) throw new Error('the app is not mounted')
  return router
}

declare global {
  interface Window {
    halvorenTest?: TestHooks
  }
}

if (import.meta.env.MODE === 'test') {
  const root = document.documentElement
  const themeFrames: ThemeSample[] = []
  const sample = () => {
    const theme = root.getAttribute('data-theme')
    const background = getComputedStyle(root).backgroundColor
    const last = themeFrames[themeFrames.length - 1]
    if (last && last.theme === theme && last.background === background) last.frames++
    else themeFrames.push({ theme, background, frames: 1, at: performance.now() })
  }
  // Runs before bootstrap(): the pre-boot stamp and the style sheet are all that shaped this.
  sample()

  const hooks: TestHooks = {
    themeFrames,
    themeWatchDone: false,
    async openOverlayHarness() {
      const router = mountedRouter()
      if (!router.hasRoute('test-overlays')) {
        router.addRoute({ name: 'test-overlays', path: OVERLAY_HARNESS_PATH, component: () => import('./TestOverlayHarness.vue') })
      }
      await router.push(OVERLAY_HARNESS_PATH)
      return router.currentRoute.value.fullPath
    },
  }
  window.halvorenTest = hooks

  // Watch every frame until the root has been mounted for a while, so a late theme change shows.
  let framesAfterMount = 0
  const watchFrame = () => {
    sample()
    if (performance.getEntriesByName('halvoren:root-mounted').length > 0) framesAfterMount++
    if (framesAfterMount < 30 && performance.now() < 20000) requestAnimationFrame(watchFrame)
    else hooks.themeWatchDone = true
  }
  requestAnimationFrame(watchFrame)

  const failure = sessionStorage.getItem(FAIL_START_KEY)
  if (failure !== null) {
    // One start only, so the next reload starts normally.
    sessionStorage.removeItem(FAIL_START_KEY)
    startupLayers.parallelLoads.push(() => Promise.reject(new Error(failure)))
  }
}
