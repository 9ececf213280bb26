import type { Router } from 'vue-router'
import { rememberBoardOrigin, rememberChatOrigin } from './addresses'
import { P } from './routePatterns'
import { isTabRoot, routePattern, transitionDirection } from './routeTree'
import { markTransitionBusy } from './transitionGate'

/** Installed by the app root: transition gate and the remembered origins of chats and boards. */
export function installRouteHooks(router: Router): () => void {
  return router.beforeEach((to, from) => {
    const toPattern = routePattern(to)
    const fromPattern = routePattern(from)
    if (transitionDirection(toPattern, fromPattern) !== 'none') markTransitionBusy()
    if ((toPattern === P.chat || toPattern === P.dmChat) && isTabRoot(fromPattern)) {
      rememberChatOrigin(from.fullPath)
    }
    if (toPattern === P.boardDetail && fromPattern !== P.boardDetail) {
      rememberBoardOrigin(isTabRoot(fromPattern) ? from.fullPath : '')
    }
  })
}
