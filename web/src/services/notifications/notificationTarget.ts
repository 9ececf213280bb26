// The target that comes back with "notification-clicked": it passed through native code and the
// desktop's notification service, so its shape is checked before anything navigates by it.
import type { NotificationTarget } from './notificationTypes'

const TEXT_KEYS = ['teamId', 'channelId', 'messageId', 'threadRootId'] as const

/** Keeps the known keys of the right type; anything else is dropped with one log line. */
export function readNotificationTarget(payload: unknown): NotificationTarget {
  if (payload === null || payload === undefined) return {}
  if (typeof payload !== 'object' || Array.isArray(payload)) {
    console.warn('[desktop-notifications] click target is not an object', payload)
    return {}
  }
  const source = payload as Record<string, unknown>
  const target: NotificationTarget = {}
  const dropped: string[] = []
  for (const [key, value] of Object.entries(source)) {
    if ((TEXT_KEYS as readonly string[]).includes(key) && typeof value === 'string' && value !== '') {
      target[key as (typeof TEXT_KEYS)[number]] = value
    } else if (key === 'isDirect' && typeof value === 'boolean') {
      target.isDirect = value
    } else {
      dropped.push(key)
    }
  }
  if (dropped.length > 0) console.warn('[desktop-notifications] click target keys dropped:', dropped.join(', '))
  return target
}
