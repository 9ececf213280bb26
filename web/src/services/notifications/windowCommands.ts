// The window operations of the page's own window, and the raise, attention and badge built on them.
import { invoke } from '@/services/platform/bridge'
import { isDesktop } from '@/services/platform/platformDetect'

export function windowCommand<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return invoke<T>(`plugin:window|${command}`, args)
}

async function logged(what: string, run: () => Promise<unknown>): Promise<void> {
  if (!isDesktop()) return
  try {
    await run()
  } catch (error) {
    console.error(`[desktop-notifications] ${what} failed`, error)
  }
}

/** Shows, un-minimises and focuses the window, and asks for attention at the critical level. */
export function raiseWindow(): Promise<void> {
  return logged('raise', async () => {
    await windowCommand('show')
    await windowCommand('unminimize')
    await windowCommand('set_focus')
    await windowCommand('request_user_attention', { value: 'critical' })
  })
}

export function settleAttention(): Promise<void> {
  return logged('settle', () => windowCommand('request_user_attention', { value: null }))
}

export function setUnreadBadge(count: number): Promise<void> {
  return logged('badge update', () => windowCommand('set_badge_count', count > 0 ? { count: Math.floor(count) } : {}))
}

/** Linux has no settings page for one program's notifications. */
export function openNotificationSettings(): Promise<void> {
  return logged('opening settings', async () => undefined)
}
