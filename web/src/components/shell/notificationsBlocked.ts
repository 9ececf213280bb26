// Once per program version: the prompt when notifications are on but the system blocks them.
import { ref } from 'vue'
import { appVersion } from '@/services/platform/appVersion'
import { readNotificationPermission } from '@/services/notifications/desktopNotifications'
import { getPref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { notificationsEnabled } from '@/services/storage/userPrefs'

export const blockedPromptOpen = ref(false)

export async function checkNotificationsBlocked(): Promise<void> {
  if (!notificationsEnabled()) return
  if ((await readNotificationPermission()) !== 'denied') return
  if ((await getPref(PREF.notificationsBlockedPrompted)) === appVersion) return
  await setPref(PREF.notificationsBlockedPrompted, appVersion)
  blockedPromptOpen.value = true
}
