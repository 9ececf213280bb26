// Everything the app root keeps running while it is mounted: the socket, network and lifecycle,
// store subscriptions, notification clicks, the window badge, update checks and drop protection.
import { computed, onMounted, onUnmounted, watch } from 'vue'
import type { Router } from 'vue-router'
import { createBackFallback } from '@/router/backFallback'
import { installBackHandling } from '@/router/backStack'
import { isCacheDisabled, reopenCache } from '@/services/cache/cacheLifecycle'
import { onAttentionChange, onForeground, onWake, stopLifecycle } from '@/services/lifecycle/lifecycle'
import { onNetworkChange } from '@/services/lifecycle/networkStatus'
import { initDesktopNotifications, setNotificationClickHandler, setUnreadBadge } from '@/services/notifications/desktopNotifications'
import { messageTarget } from '@/services/notifications/notificationTexts'
import type { MessageNotice } from '@/services/notifications/notificationTypes'
import { startUpdateChecks, updatesSupported } from '@/services/notifications/updater'
import { setReportUser } from '@/services/platform/analytics'
import { runMaintenance } from '@/services/download/downloads'
import { plugSaveNotices } from '@/services/download/saveToDevice'
import { refreshIfExpiring } from '@/services/session'
import { connectSocket, onSocketStatus, pingNow, probeSocket, type SocketStatus } from '@/services/socket/teamSocket'
import { useAuthStore } from '@/stores/auth'
import type { Translate } from '@/utils/text/translate'
import { createAppRefresh } from './appRefresh'
import { foregroundHandler } from './foregroundChores'
import { connectionStatus } from './connectionState'
import { checkNotificationsBlocked } from './notificationsBlocked'
import { openTarget } from './openTarget'
import { saveNotices } from './saveNotices'
import { teamPorts } from './teamPorts'
import { notify } from './toast'

export const BADGE_DELAY_MS = 250

export const appRefresh = createAppRefresh({
  signedInTeam: () => (useAuthStore().isLoggedIn ? teamPorts.currentTeamId() : null),
  refreshIfExpiring: () => refreshIfExpiring(),
  loadChannels: (team) => teamPorts.loadChannels(team),
  syncMissedMessages: (reload) => teamPorts.syncMissedMessages(reload),
  retryFailedFiles: () => teamPorts.retryFailedFiles(),
  retryUnsentPlays: () => teamPorts.retryUnsentPlays(),
  syncVoicePlays: () => teamPorts.syncVoicePlays(),
  loadPresence: () => teamPorts.loadPresence(),
  loadWorkspaces: () => teamPorts.loadWorkspaces(),
  refreshBoardCount: () => teamPorts.refreshBoardCount(),
  refreshAvatar: () => useAuthStore().refreshAvatar(),
})

/**
 * The socket's statuses as the root reacts to them; "offline" makes the next "online" a forced
 * refresh. The status reported at subscription is the state before any connection, not an outage.
 */
export function socketStatusHandler(refresh: (reason: string, options: { force: boolean }) => unknown) {
  let wasOffline = false
  let first = true
  return (status: SocketStatus) => {
    connectionStatus.value = status
    teamPorts.setConnection(status)
    if (status !== 'online') teamPorts.resetLiveState()
    if (status === 'offline' && !first) wasOffline = true
    first = false
    if (status === 'online') {
      const force = wasOffline
      wasOffline = false
      void refresh('reconnect', { force })
    }
  }
}

function preventFileDrop(event: DragEvent): void {
  if (event.defaultPrevented) return
  if (Array.from(event.dataTransfer?.types ?? []).includes('Files')) event.preventDefault()
}

export function openBanner(notice: MessageNotice, router: Router): Promise<void> {
  return openTarget(messageTarget(notice), teamPorts, router)
}

export function useAppWiring(router: Router, translate: Translate): void {
  const auth = useAuthStore()
  const removers: Array<() => void> = []
  plugSaveNotices(saveNotices(translate, notify))

  const connect = () => connectSocket(teamPorts.currentTeamId(), auth.token)
  watch(
    () => [auth.isLoggedIn, teamPorts.currentTeamId(), auth.token] as const,
    ([signedIn, team, token]) => {
      if (signedIn && team && token) connectSocket(team, token)
    },
  )

  watch(
    () => auth.isLoggedIn,
    (signedIn) => {
      if (!signedIn) return
      void auth.refreshAvatar()
      teamPorts.loadWorkspaces().catch(() => undefined)
      setReportUser(auth.user?.id ?? null)
      void checkNotificationsBlocked()
      void initDesktopNotifications(translate)
    },
    { immediate: true },
  )

  watch(
    () => [auth.isLoggedIn, teamPorts.currentTeamId()] as const,
    ([signedIn, team]) => {
      if (signedIn && team) teamPorts.refreshBoardCount().catch(() => undefined)
    },
    { immediate: true },
  )

  const badgeCount = computed(() => teamPorts.totalUnread() + teamPorts.otherUnread())
  let badgeTimer: ReturnType<typeof setTimeout> | null = null
  watch(badgeCount, (count) => {
    if (badgeTimer) clearTimeout(badgeTimer)
    badgeTimer = setTimeout(() => void setUnreadBadge(count), BADGE_DELAY_MS)
  })

  onMounted(() => {
    if (auth.isLoggedIn && teamPorts.currentTeamId()) connect()
    void setUnreadBadge(badgeCount.value)
    removers.push(onNetworkChange((online) => online && auth.isLoggedIn && connect()))
    removers.push(onSocketStatus(socketStatusHandler(appRefresh.refreshApp)))
    removers.push(...teamPorts.subscribeStores())
    removers.push(
      onForeground(
        foregroundHandler({
          cacheDisabled: isCacheDisabled,
          reopenCache,
          maintainDownloads: () => runMaintenance(),
          refresh: (awayMs) => appRefresh.refreshApp('foreground', { awayMs }),
        }),
      ),
      onWake((gapMs) => {
        void probeSocket()
        void appRefresh.refreshApp('foreground', { awayMs: gapMs })
      }),
      onAttentionChange(() => pingNow()),
    )
    setNotificationClickHandler((target) => openTarget(target, teamPorts, router))
    if (updatesSupported()) removers.push(startUpdateChecks())
    document.addEventListener('dragover', preventFileDrop)
    document.addEventListener('drop', preventFileDrop)
    removers.push(
      installBackHandling(
        createBackFallback({
          router,
          activeChannelPath: () => teamPorts.activeChannelPath(),
          activeChannelIsDirect: () => teamPorts.activeChannelIsDirect(),
          showPressBackAgain: () => notify(translate('pressBackAgain')),
        }),
      ),
    )
  })

  onUnmounted(() => {
    for (const remove of removers.splice(0)) remove()
    if (badgeTimer) clearTimeout(badgeTimer)
    document.removeEventListener('dragover', preventFileDrop)
    document.removeEventListener('drop', preventFileDrop)
    setNotificationClickHandler(() => undefined)
    stopLifecycle()
  })
}
