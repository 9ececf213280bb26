import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { installFakeDesktopBridge, type FakeDesktopBridge } from '@/services/platform/testing/fakeDesktopBridge'
import { initDesktopNotifications, resetDesktopNotifications } from './desktopNotifications'
import { answerIncoming, callDeviceId, ringIncoming, setRingback, stopIncoming } from './incomingCall'
import { isRinging } from './soundPlayer'
import { resetFocusTracking } from './windowFocus'

vi.mock('@/services/platform/platformDetect', () => ({ isDesktop: () => true, isNotWeb: () => true, isMobileShell: () => false }))
const background = vi.hoisted(() => ({ value: false }))
vi.mock('@/services/lifecycle/lifecycle', () => ({ isDesktopBackground: () => background.value }))

const played: string[] = []
class FakeAudio {
  loop = false
  currentTime = 0
  constructor(readonly src: string) {}
  play() {
    played.push(this.src)
    return Promise.resolve()
  }
  pause() {}
}

const NOW = Date.parse('2026-03-02T10:00:00Z')
const call = (fields: Record<string, unknown> = {}) => ({
  id: 'k1',
  kind: 'audio',
  started_at: new Date(NOW - 5000).toISOString(),
  caller: { display_name: 'Dara' },
  ...fields,
})

let bridge: FakeDesktopBridge

beforeEach(async () => {
  vi.useFakeTimers({ now: NOW, toFake: ['Date'] })
  vi.stubGlobal('Audio', FakeAudio)
  played.length = 0
  bridge = installFakeDesktopBridge()
  await initDesktopNotifications((key) => key)
  bridge.calls.length = 0
})

afterEach(async () => {
  await stopIncoming('k1')
  resetDesktopNotifications()
  resetFocusTracking()
  bridge.remove()
  vi.unstubAllGlobals()
  vi.useRealTimers()
})

const notifications = () => bridge.calls.filter((c) => c.cmd === 'notify_message').map((c) => c.args)

describe('incoming call', () => {
  it.each([
    ['foreground: rings and raises, no notification', false, call(), undefined, []],
    ['background, direct call: the rest of 45 s', true, call(), undefined, [{ title: 'Dara', body: 'calls.incoming', target: {}, silent: true, timeoutMs: 40000 }]],
    ['background, end time given', true, call({ kind: 'video' }), NOW + 20000, [{ title: 'Dara', body: 'calls.incomingVideo', target: {}, silent: true, timeoutMs: 20000 }]],
    ['background, group call names the channel', true, call({ is_group: true, channel_name: 'ops' }), new Date(NOW + 1000).toISOString(), [{ title: 'Dara · ops', body: 'calls.incoming', target: {}, silent: true, timeoutMs: 1000 }]],
    ['background, the ring window has passed: not shown', true, call(), NOW - 1, []],
  ])('%s', async (_name, inBackground, record, endsAt, expected) => {
    background.value = inBackground
    await ringIncoming(record, endsAt)
    expect(played).toEqual(['/sounds/ringtone.wav'])
    expect(bridge.commands().slice(0, 4)).toEqual(['plugin:window|show', 'plugin:window|unminimize', 'plugin:window|set_focus', 'plugin:window|request_user_attention'])
    expect(bridge.calls[3].args).toEqual({ value: 'critical' })
    expect(notifications()).toEqual(expected)
  })

  it.each([
    ['stop', () => stopIncoming('k1', 'remote')],
    ['answer', () => answerIncoming('k1')],
  ])('%s stops the ring and withdraws the attention request', async (_name, stop) => {
    await ringIncoming(call())
    bridge.calls.length = 0
    await stop()
    expect(isRinging()).toBe(false)
    expect(bridge.calls).toEqual([{ cmd: 'plugin:window|request_user_attention', args: { value: null } }])
  })

  it('ringback replaces the ringtone and stops', () => {
    setRingback(true)
    expect([played, isRinging()]).toEqual([['/sounds/ringback.wav'], true])
    setRingback(false)
    expect(isRinging()).toBe(false)
  })

  it('keeps one device id for the run: start time and a base-36 tail', () => {
    expect(callDeviceId).toMatch(/^\d{13}-[0-9a-z]+$/)
  })
})
