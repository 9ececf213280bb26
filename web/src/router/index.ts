import { createRouter, createWebHistory, type RouterHistory, type RouteRecordRaw } from 'vue-router'
import { routeTable } from './routeTable'
import { screenLoader } from './screenLoaders'
import { createSignInGuard, type GuardSession } from './signInGuard'

export function buildRoutes(): RouteRecordRaw[] {
  return routeTable.map(({ path, screen }) => ({ path, component: screenLoader(screen) }))
}

export function createAppRouter(session: GuardSession, history: RouterHistory = createWebHistory()) {
  const router = createRouter({ history, routes: buildRoutes() })
  router.beforeEach(createSignInGuard(session))
  return router
}
