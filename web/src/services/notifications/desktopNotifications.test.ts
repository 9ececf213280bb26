import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { installFakeDesktopBridge, type FakeDesktopBridge } from '@/services/platform/testing/fakeDesktopBridge'
import { reportError } from '@/services/platform/analytics'
import { clearPrefs, getPref } from '@/services/storage/keyValueStore'
import { loadNotificationPrefs } from '@/services/storage/userPrefs'
import { messageAlert, showMessageAlert } from '@/components/shell/messageAlert'
import {
  initDesktopNotifications,
  isWindowFocused,
  notifyIncomingCall,
  notifyMessage,
  onWindowFocusChange,
  readNotificationPermission,
  resetDesktopNotifications,
  setNotificationClickHandler,
  setNotificationsEnabled,
  setUnreadBadge,
} from './desktopNotifications'
import { resetFocusTracking } from './windowFocus'

vi.mock('@/services/platform/platformDetect', () => ({ isDesktop: () => true, isNotWeb: () => true, isMobileShell: () => false }))
vi.mock('@/services/platform/analytics', () => ({ reportError: vi.fn() }))

const t = (key: string, named?: Record<string, unknown>) => `${key}${named ? JSON.stringify(named) : ''}`
const notice = { channelId: 'c1', channelName: 'general', senderName: 'Dara', message: { id: 'm1', content: 'hi' }, threadRootId: '', isMention: false }

let bridge: FakeDesktopBridge

beforeEach(async () => {
  await clearPrefs()
  await loadNotificationPrefs()
  bridge = installFakeDesktopBridge()
  bridge.answer('plugin:window|is_focused', () => true)
  bridge.answer('notification_permission', () => 'granted')
  bridge.answer('request_notification_permission', () => 'granted')
  vi.spyOn(console, 'error').mockImplementation(() => undefined)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
})

afterEach(() => {
  resetDesktopNotifications()
  resetFocusTracking()
  bridge.remove()
  vi.mocked(reportError).mockClear()
  vi.restoreAllMocks()
})

describe('desktop notifications', () => {
  it('does nothing before the translator is set, then sends the texts and the target', async () => {
    await notifyMessage(notice)
    expect(bridge.commands()).not.toContain('notify_message')
    await initDesktopNotifications(t)
    await notifyMessage(notice)
    const sent = bridge.calls.find((call) => call.cmd === 'notify_message')
    expect(sent?.args).toStrictEqual({
      title: 'general',
      body: 'notifications.messageLine{"sender":"Dara","preview":"hi"}',
      target: { channelId: 'c1', messageId: 'm1' },
      silent: false,
    })
  })

  it('asks for the permission at start only while notifications are on', async () => {
    await initDesktopNotifications(t)
    expect(bridge.commands()).toContain('request_notification_permission')
    resetDesktopNotifications()
    bridge.calls.length = 0
    await setNotificationsEnabled(false)
    await initDesktopNotifications(t)
    expect(bridge.commands()).not.toContain('request_notification_permission')
  })

  it('sends a call notification silent with its time-out and the empty target', async () => {
    await initDesktopNotifications(t)
    await notifyIncomingCall('Dara', true, 12000)
    expect(bridge.calls.find((call) => call.cmd === 'notify_message')?.args).toStrictEqual({
      title: 'Dara',
      body: 'calls.incomingVideo',
      target: {},
      silent: true,
      timeoutMs: 12000,
    })
  })

  it('reports only the first failed notification to crash reporting', async () => {
    bridge.answer('notify_message', () => Promise.reject('no notification service'))
    await initDesktopNotifications(t)
    await notifyMessage(notice)
    await notifyMessage(notice)
    expect(console.error).toHaveBeenCalledWith('[desktop-notifications] notify failed', 'no notification service')
    expect(reportError).toHaveBeenCalledTimes(1)
    expect(reportError).toHaveBeenCalledWith('no notification service', 'desktop-notifications')
  })

  it.each([
    ['a target', { channelId: 'c1', messageId: 'm1' }, { channelId: 'c1', messageId: 'm1' }],
    ['no payload', undefined, {}],
    ['unknown keys and wrong types are dropped', { channelId: 7, messageId: 'm1', isDirect: 'yes', extra: 1 }, { messageId: 'm1' }],
    ['not an object', 'c1', {}],
  ])('hands a click to the handler: %s', async (_name, payload, target) => {
    const handler = vi.fn()
    setNotificationClickHandler(handler)
    await initDesktopNotifications(t)
    bridge.fire('notification-clicked', payload)
    expect(handler).toHaveBeenCalledWith(target)
  })

  it('registers the click listener once across sign-ins', async () => {
    const handler = vi.fn()
    setNotificationClickHandler(handler)
    await initDesktopNotifications(t)
    await initDesktopNotifications(t)
    bridge.fire('notification-clicked', { channelId: 'c1' })
    expect(handler).toHaveBeenCalledTimes(1)
  })

  it('tracks the window focus from its events', async () => {
    bridge.answer('plugin:window|is_focused', () => false)
    const seen: boolean[] = []
    onWindowFocusChange((focused) => seen.push(focused))
    await initDesktopNotifications(t)
    expect(isWindowFocused()).toBe(false)
    bridge.fire('window-focus-changed', true)
    expect([isWindowFocused(), seen]).toEqual([true, [true]])
  })

  it('keeps the focus flag and retries later when tracking cannot start', async () => {
    bridge.answer('plugin:window|is_focused', () => Promise.reject('window main not found'))
    await initDesktopNotifications(t)
    expect(console.error).toHaveBeenCalledWith('[desktop-notifications] focus tracking failed', 'window main not found')
    expect(isWindowFocused()).toBe(true)
    bridge.answer('plugin:window|is_focused', () => false)
    await initDesktopNotifications(t)
    expect(isWindowFocused()).toBe(false)
  })

  it.each([
    ['granted', () => 'granted', 'granted'],
    ['denied', () => 'denied', 'denied'],
    ['a failed call', () => Promise.reject('boom'), 'prompt'],
  ])('reads the permission: %s', async (_name, answer, expected) => {
    bridge.answer('notification_permission', answer)
    expect(await readNotificationPermission()).toBe(expected)
  })

  it.each([
    ['off dismisses the banner', false, 'granted', 'granted', { enabled: false, blocked: false }, 'false'],
    ['on and granted', true, 'granted', 'granted', { enabled: true, blocked: false }, 'true'],
    ['on but blocked', true, 'denied', 'granted', { enabled: false, blocked: true }, 'false'],
    ['on but the request fails', true, 'granted', null, { enabled: false, blocked: false }, 'false'],
  ])('the notification switch: %s', async (_name, wanted, permission, request, answer, stored) => {
    showMessageAlert(notice)
    bridge.answer('notification_permission', () => permission)
    bridge.answer('request_notification_permission', () => (request ? request : Promise.reject('failed')))
    expect(await setNotificationsEnabled(wanted)).toEqual(answer)
    expect(await getPref('notifications_enabled')).toBe(stored)
    expect(messageAlert.visible).toBe(wanted)
  })

  it.each([
    [3, { count: 3 }],
    [0, {}],
  ])('sets the badge to %s', async (count, args) => {
    await setUnreadBadge(count)
    expect(bridge.calls).toContainEqual({ cmd: 'plugin:window|set_badge_count', args })
  })

  it('logs a failed badge update and goes on', async () => {
    bridge.answer('plugin:window|set_badge_count', () => Promise.reject('no launcher'))
    await expect(setUnreadBadge(1)).resolves.toBeUndefined()
    await flushPromises()
    expect(console.error).toHaveBeenCalledWith('[desktop-notifications] badge update failed', 'no launcher')
  })
})
