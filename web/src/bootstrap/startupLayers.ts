// Start-up hooks of the layers built outside the platform layer. Each layer plugs itself in here
// when it lands (session: the auth store and session module; loads: the parallel preference and
// service loads). Until then start-up skips that step.

import { loadSidebarCollapsed } from '@/components/shell/sidebarState'
import { startNetworkStatus } from '@/services/lifecycle/networkStatus'
import { loadNotificationSound } from '@/services/notifications/soundPlayer'
import { onSessionEnded, onTokenRefreshed, rememberRedirect } from '@/services/session'
import { useAuthStore } from '@/stores/auth'

export interface AuthStoreLike {
  readonly isLoggedIn: boolean
  setToken(token: string): unknown
  purgeLocalData(): Promise<unknown> | unknown
  loadSession(): Promise<unknown>
}

export interface SessionLayer {
  useAuthStore(): AuthStoreLike
  onTokenRefreshed(hook: (token: string) => unknown): void
  onSessionEnded(hook: () => unknown): void
  rememberRedirect(path: string): void
}

export interface StartupLayers {
  /** auth store, session hooks and the remembered sign-in redirect */
  session: SessionLayer | null
  /** run in parallel with the preference loads: network status, download cache directory and staging
   *  prune (only where local caches are allowed), sidebar state, notification sound */
  parallelLoads: Array<() => Promise<unknown>>
}

export const startupLayers: StartupLayers = {
  session: { useAuthStore, onTokenRefreshed, onSessionEnded, rememberRedirect },
  parallelLoads: [
    async () => startNetworkStatus(),
    loadSidebarCollapsed,
    loadNotificationSound,
    () => import('@/services/download/downloadStartup').then(({ startDownloads }) => startDownloads()),
    () => import('@/services/upload/chatUploadEngine').then(({ plugChatUploadEngine }) => plugChatUploadEngine()),
  ],
}
