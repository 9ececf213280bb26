import type { NavigationGuardWithThis, RouteLocationNormalized } from 'vue-router'

const PROTECTED = ['/home', '/dm', '/inbox', '/chats', '/chat', '/search', '/settings', '/files', '/board', '/account']

export function isProtectedPath(path: string): boolean {
  return PROTECTED.some((prefix) => path === prefix || path.startsWith(`${prefix}/`))
}

export interface GuardSession {
  isLoggedIn(): boolean
  rememberRedirect(path: string): void
}

/** Signed-out users land on sign-in with the asked-for address remembered; signed-in users skip it. */
export function createSignInGuard(session: GuardSession): NavigationGuardWithThis<undefined> {
  return (to: RouteLocationNormalized) => {
    const signedIn = session.isLoggedIn()
    if (!signedIn && isProtectedPath(to.path)) {
      session.rememberRedirect(to.fullPath)
      return '/'
    }
    if (signedIn && to.path === '/') return '/home'
    return true
  }
}
