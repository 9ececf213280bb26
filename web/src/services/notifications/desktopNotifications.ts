// Desktop notifications: texts out through notify_message, clicks back through
// "notification-clicked", the permission and the notification switch. Whether to notify at all is
// the chat store's decision.
import { invoke, listen } from '@/services/platform/bridge'
import { isDesktop } from '@/services/platform/platformDetect'
import { reportError } from '@/services/platform/analytics'
import { notificationsEnabled, setNotificationsEnabled as storeNotificationsEnabled } from '@/services/storage/userPrefs'
import type { Translate } from '@/utils/text/translate'
import { dismissMessageAlert } from '@/components/shell/messageAlert'
import { readNotificationTarget } from './notificationTarget'
import {
  messageNotificationBody,
  messageNotificationTitle,
  messageTarget,
  reactionNotificationBody,
  reactionNotificationTitle,
  reactionTarget,
} from './notificationTexts'
import type { MessageNotice, NotificationTarget, ReactionNotice } from './notificationTypes'
import { startFocusTracking } from './windowFocus'

export type PermissionState = 'granted' | 'denied' | 'prompt'
export type ClickHandler = (target: NotificationTarget) => unknown

export const CLICK_EVENT = 'notification-clicked'

const state = {
  translate: null as Translate | null,
  clickHandler: null as ClickHandler | null,
  clickListening: false,
  failureReported: false,
}

function handleClick(payload: unknown): void {
  const target = readNotificationTarget(payload)
  try {
    void Promise.resolve(state.clickHandler?.(target)).catch((error) => console.error('[desktop-notifications] click handling failed', error))
  } catch (error) {
    console.error('[desktop-notifications] click handling failed', error)
  }
}

async function listenForClicks(): Promise<void> {
  if (state.clickListening) return
  state.clickListening = true
  try {
    await listen<unknown>(CLICK_EVENT, (event) => handleClick(event.payload))
  } catch (error) {
    state.clickListening = false
    console.error('[desktop-notifications] click listener failed', error)
  }
}

export async function initDesktopNotifications(translate: Translate): Promise<void> {
  if (!isDesktop()) return
  state.translate = translate
  await Promise.all([startFocusTracking(), listenForClicks()])
  if (notificationsEnabled()) await requestNotificationPermission()
}

export function setNotificationClickHandler(handler: ClickHandler): void {
  state.clickHandler = handler
}

export async function readNotificationPermission(): Promise<PermissionState> {
  if (!isDesktop()) return 'prompt'
  try {
    const answer = await invoke<string>('notification_permission')
    return answer === 'granted' || answer === 'denied' ? answer : 'prompt'
  } catch (error) {
    console.error('[desktop-notifications] reading permission failed', error)
    return 'prompt'
  }
}

export async function requestNotificationPermission(): Promise<boolean> {
  if (!isDesktop()) return false
  try {
    return (await invoke<string>('request_notification_permission')) === 'granted'
  } catch (error) {
    console.error('[desktop-notifications] permission request failed', error)
    return false
  }
}

export const notificationPermissionState = readNotificationPermission

interface SendOptions {
  silent?: boolean
  timeoutMs?: number
}

async function send(title: string, body: string, target: NotificationTarget, options: SendOptions = {}): Promise<void> {
  const args: Record<string, unknown> = { title, body, target, silent: options.silent ?? false }
  if (options.timeoutMs !== undefined) args.timeoutMs = options.timeoutMs
  try {
    await invoke('notify_message', args)
  } catch (error) {
    console.error('[desktop-notifications] notify failed', error)
    if (!state.failureReported) {
      state.failureReported = true
      reportError(error, 'desktop-notifications')
    }
  }
}

export async function notifyMessage(notice: MessageNotice): Promise<void> {
  const t = state.translate
  if (!isDesktop() || !t) return
  await send(messageNotificationTitle(notice, t), messageNotificationBody(notice, t), messageTarget(notice))
}

export async function notifyReaction(notice: ReactionNotice): Promise<void> {
  const t = state.translate
  if (!isDesktop() || !t) return
  await send(reactionNotificationTitle(notice, t), reactionNotificationBody(notice, t), reactionTarget(notice))
}

export async function notifyIncomingCall(callerName: string, video: boolean, timeoutMs: number): Promise<void> {
  const t = state.translate
  if (!isDesktop() || !t) return
  await send(callerName, t(video ? 'calls.incomingVideo' : 'calls.incoming'), {}, { silent: true, timeoutMs })
}

/** The settings switch: answers whether notifications are now on and whether the system blocks them. */
export async function setNotificationsEnabled(wanted: boolean): Promise<{ enabled: boolean; blocked: boolean }> {
  await storeNotificationsEnabled(wanted)
  if (!wanted) {
    dismissMessageAlert()
    return { enabled: false, blocked: false }
  }
  const blocked = (await readNotificationPermission()) === 'denied'
  const enabled = !blocked && (await requestNotificationPermission())
  if (!enabled) await storeNotificationsEnabled(false)
  return { enabled, blocked }
}

export { isWindowFocused, onWindowFocusChange } from './windowFocus'
export { openNotificationSettings, raiseWindow, setUnreadBadge, settleAttention } from './windowCommands'
export { messageNotificationBody, messageNotificationTitle } from './notificationTexts'

/** Tests only. */
export function resetDesktopNotifications(): void {
  state.translate = null
  state.clickHandler = null
  state.clickListening = false
  state.failureReported = false
}
