import type { Router } from 'vue-router'
import { boardOrigin, chatOrigin } from './addresses'
import { P } from './routePatterns'
import { routeParent, routePattern } from './routeTree'

export interface BackFallbackDeps {
  router: Router
  /** the active channel's chat address (the channels store) */
  activeChannelPath(): string
  activeChannelIsDirect(): boolean
  /** shows the "press back again" toast */
  showPressBackAgain(): void
  now?: () => number
}

const AGAIN_MIN_MS = 400
const AGAIN_MAX_MS = 2000

/** Back with no overlay open: up the route tree, or at a root the "press back again" hint. */
export function createBackFallback(deps: BackFallbackDeps): () => Promise<void> {
  const now = deps.now ?? (() => Date.now())
  let lastRootPress = -Infinity

  return async () => {
    const pattern = routePattern(deps.router.currentRoute.value)
    const parent = routeParent(pattern)
    if (parent) {
      let target: string
      if (parent === P.chat) target = deps.activeChannelPath()
      else if (pattern === P.boardDetail) target = boardOrigin()
      else if (pattern === P.chat || pattern === P.dmChat)
        target = chatOrigin(pattern === P.dmChat || deps.activeChannelIsDirect())
      else target = parent
      await deps.router.replace(target).catch(() => undefined)
      return
    }
    const since = now() - lastRootPress
    if (since >= AGAIN_MIN_MS && since <= AGAIN_MAX_MS) {
      // The mobile shell would leave the app here; the desktop window stays.
      lastRootPress = -Infinity
      return
    }
    lastRootPress = now()
    deps.showPressBackAgain()
  }
}
