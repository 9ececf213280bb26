// The in-app banner for a message that arrives elsewhere while the window is in front.
import { reactive } from 'vue'
import type { MessageNotice } from '@/services/notifications/notificationTypes'

export const messageAlert = reactive({
  visible: false,
  payload: null as MessageNotice | null,
  duration: 4000,
  showMessageAlert,
  dismissMessageAlert,
})

export function showMessageAlert(payload: MessageNotice, duration = 4000): void {
  messageAlert.duration = duration
  messageAlert.payload = { ...payload }
  messageAlert.visible = true
}

export function dismissMessageAlert(): void {
  messageAlert.visible = false
}
