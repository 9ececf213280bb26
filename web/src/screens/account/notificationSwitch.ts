// The account tab's notification switch: on only with the system's permission and the stored wish;
// a blocked permission opens the dialog that leads to the system settings.
import { ref } from 'vue'
import {
  notificationPermissionState,
  openNotificationSettings,
  setNotificationsEnabled,
} from '@/services/notifications/desktopNotifications'
import { notificationsEnabled } from '@/services/storage/userPrefs'

export function useNotificationSwitch() {
  const on = ref(true)
  const blockedDialog = ref(false)
  let sentAway = false

  async function read(): Promise<void> {
    const granted = (await notificationPermissionState()) === 'granted'
    if (sentAway) {
      sentAway = false
      if (granted) await turn(true)
      return
    }
    on.value = granted && notificationsEnabled()
  }

  async function turn(wanted: boolean): Promise<void> {
    on.value = wanted
    const answer = await setNotificationsEnabled(wanted)
    on.value = answer.enabled
    if (answer.blocked) blockedDialog.value = true
  }

  async function openSettings(): Promise<void> {
    blockedDialog.value = false
    sentAway = true
    await openNotificationSettings()
  }

  return { on, blockedDialog, read, turn, openSettings }
}
