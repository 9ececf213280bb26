// The call screen's wiring: every control reaches the store, and the store's state reaches the screen.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { createAppI18n } from '@/i18n'
import type { CallParticipant } from '@/services/call/callLegTypes'
import { callParticipant } from '@/services/call/testing/callParticipant'
import { useCallStore } from '@/stores/call/callStore'
import type { CallRecord } from '@/stores/call/callRules'
import { toast } from '@/components/shell/toast'
import CallLogRow from './CallLogRow.vue'
import CallOverlay from './CallOverlay.vue'
import ChannelCallBanner from './ChannelCallBanner.vue'

vi.mock('@/services/call/legChoice', () => ({ callsAvailable: () => true, screenShareOffered: () => true, makeCallLeg: vi.fn() }))

const global = { plugins: [createAppI18n()] }
const painter = { paintsCanvas: true as const, attach: vi.fn(), detach: vi.fn() }
const p = callParticipant
const record = (fields: Partial<CallRecord> = {}): CallRecord => ({
  id: 'c1',
  team_id: 't1',
  channel_id: 'g1',
  kind: 'audio',
  state: 'active',
  is_group: true,
  caller_id: 'bob',
  callee_id: null,
  caller: { id: 'bob', display_name: 'Bob', avatar_url: null },
  callee: null,
  callee_device: null,
  participants: [],
  participant_ids: ['bob', 'carol'],
  started_at: '2026-01-01T00:00:00Z',
  rang_at: null,
  outcome: null,
  duration_s: null,
  ...fields,
})

function inCall(participants: CallParticipant[], phase: 'active' | 'incoming' = 'active') {
  const store = useCallStore()
  store.$patch({ phase, call: record(), participants })
  return store
}

beforeEach(() => {
  setActivePinia(createPinia())
})
afterEach(() => {
  vi.restoreAllMocks()
  document.body.innerHTML = ''
  toast.visible = false
})

describe('CallOverlay', () => {
  it('renders nothing while idle', () => {
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.find('[data-testid="call-overlay"]').exists()).toBe(false)
  })

  it('each bottom control calls its store action', async () => {
    const store = inCall([p('me:x', { isLocal: true }), p('bob:y')])
    const actions = {
      'call-mute': vi.spyOn(store, 'toggleMute').mockImplementation(() => undefined),
      'call-camera': vi.spyOn(store, 'toggleCamera').mockResolvedValue(),
      'call-present': vi.spyOn(store, 'toggleScreenShare').mockResolvedValue(),
      'call-end': vi.spyOn(store, 'leave').mockResolvedValue(),
      'call-minimize': vi.spyOn(store, 'minimize').mockImplementation(() => undefined),
    }
    const wrapper = mount(CallOverlay, { global })
    for (const [testid, action] of Object.entries(actions)) {
      await wrapper.get(`[data-testid="${testid}"]`).trigger('click')
      expect(action, testid).toHaveBeenCalledTimes(1)
    }
  })

  it('an incoming call offers decline and accept', async () => {
    const store = inCall([], 'incoming')
    store.$patch({ call: record({ is_group: false, kind: 'video' }) })
    const decline = vi.spyOn(store, 'leave').mockResolvedValue()
    const accept = vi.spyOn(store, 'accept').mockResolvedValue()
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.get('[data-testid="call-status"]').text()).toBe('Incoming video call')
    expect(wrapper.find('[data-testid="call-mute"]').exists()).toBe(false)
    await wrapper.get('[data-testid="call-decline"]').trigger('click')
    await wrapper.get('[data-testid="call-accept"]').trigger('click')
    expect(decline).toHaveBeenCalledTimes(1)
    expect(accept).toHaveBeenCalledTimes(1)
  })

  it.each([
    [1, '1'],
    [4, '2'],
    [5, '3'],
    [17, '4'],
  ])('a group call of %i shows a grid of %s columns with every tile', (count, columns) => {
    inCall([p('me:x', { isLocal: true }), ...Array.from({ length: count - 1 }, (_, i) => p(`u${i}:d`))])
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.get('[data-testid="call-grid"]').attributes('data-columns')).toBe(columns)
    expect(wrapper.findAll('[data-testid="call-tile"]')).toHaveLength(count)
  })

  it('a painted camera tile attaches its canvas to the painter and lets go on unmount', async () => {
    inCall([p('me:x', { isLocal: true }), p('bob:y', { cameraEnabled: true, videoTrack: painter })])
    const wrapper = mount(CallOverlay, { global })
    await flushPromises()
    expect(wrapper.findAll('canvas[data-testid="call-tile-video"]')).toHaveLength(1)
    expect(painter.attach).toHaveBeenCalledTimes(1)
    wrapper.unmount()
    expect(painter.detach).toHaveBeenCalledWith(painter.attach.mock.calls[0][0])
  })

  it('a remote presenter fills the stage with a strip whose entries focus a camera and go back', async () => {
    inCall([p('me:x', { isLocal: true }), p('bob:y', { screenShareEnabled: true, screenTrack: painter })])
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.get('[data-testid="call-presenting"]').text()).toBe('Bob is presenting')
    await wrapper.findAll('[data-testid="call-strip-tile"]')[1].trigger('click')
    expect(wrapper.find('[data-testid="call-strip-presentation"]').exists()).toBe(true)
    await wrapper.get('[data-testid="call-strip-presentation"]').trigger('click')
    expect(wrapper.find('[data-testid="call-strip-presentation"]').exists()).toBe(false)
  })

  it('the switch and take-over confirmations call the store', async () => {
    const store = inCall([p('me:x', { isLocal: true })])
    const confirmSwitch = vi.spyOn(store, 'confirmSwitch').mockResolvedValue()
    const confirmTakeOver = vi.spyOn(store, 'confirmTakeOver').mockResolvedValue()
    mount(CallOverlay, { global, attachTo: document.body })
    const confirmButton = (text: string) =>
      [...document.body.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLElement
    store.switchTo = 'other'
    await flushPromises()
    confirmButton('Leave and join').click()
    store.switchTo = null
    store.takeOverFrom = 'bob'
    await flushPromises()
    confirmButton('Present instead').click()
    expect(confirmSwitch).toHaveBeenCalledTimes(1)
    expect(confirmTakeOver).toHaveBeenCalledTimes(1)
  })

  it('an error of the store shows as a toast in the user\'s words', async () => {
    const store = inCall([p('me:x', { isLocal: true })])
    mount(CallOverlay, { global })
    store.error = { message: 'calls.screenShareFailed' }
    await nextTick()
    expect(toast.message).toBe("Couldn't share your screen")
  })

  it('minimised, the pill brings the call back', async () => {
    const store = inCall([p('me:x', { isLocal: true })])
    store.minimized = true
    const wrapper = mount(CallOverlay, { global })
    await wrapper.get('[data-testid="call-pill"]').trigger('click')
    expect(store.minimized).toBe(false)
  })
})

describe('CallOverlay view behaviour', () => {
  const cam = (identity: string, fields: Partial<CallParticipant> = {}) => p(identity, { cameraEnabled: true, videoTrack: painter, ...fields })
  const direct = (participants: CallParticipant[], caller = { id: 'bob', display_name: 'Bob', avatar_url: null as string | null }) => {
    const store = inCall(participants)
    store.$patch({ call: record({ is_group: false, caller_id: caller.id, caller, callee_id: 'me', callee: { id: 'me', display_name: 'Me', avatar_url: null } }) })
    return store
  }
  const chromeHidden = (wrapper: ReturnType<typeof mount>) =>
    ['call-chrome-top', 'call-chrome-bottom'].map((id) => wrapper.get(`[data-testid="${id}"]`).attributes('data-hidden') === 'true')

  it('a tap on the stage hides the controls and makes them inert; a mouse move far from it shows them', async () => {
    inCall([p('me:x', { isLocal: true }), cam('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    await wrapper.get('[data-testid="call-stage-tap"]').trigger('click', { clientX: 200, clientY: 200 })
    expect(chromeHidden(wrapper)).toEqual([true, true])
    expect(wrapper.get('[data-testid="call-chrome-bottom"]').attributes('inert')).toBeDefined()
    await wrapper.get('[data-testid="call-overlay"]').trigger('pointermove', { clientX: 260, clientY: 200, pointerType: 'mouse' })
    expect(chromeHidden(wrapper)).toEqual([false, false])
    expect(wrapper.get('[data-testid="call-chrome-bottom"]').attributes('inert')).toBeUndefined()
  })

  it('the controls hide by themselves after a rest, and stay while the pointer is on them', async () => {
    vi.useFakeTimers()
    try {
      inCall([p('me:x', { isLocal: true }), cam('bob:y')])
      const wrapper = mount(CallOverlay, { global })
      await wrapper.get('[data-testid="call-chrome-bottom"]').trigger('pointerenter')
      vi.advanceTimersByTime(10_000)
      await nextTick()
      expect(chromeHidden(wrapper)).toEqual([false, false])
      await wrapper.get('[data-testid="call-chrome-bottom"]').trigger('pointerleave')
      vi.advanceTimersByTime(4000)
      await nextTick()
      expect(chromeHidden(wrapper)).toEqual([true, true])
    } finally {
      vi.useRealTimers()
    }
  })

  it('without pictures on stage there is nothing to tap and the controls stay', () => {
    inCall([p('me:x', { isLocal: true }), p('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.find('[data-testid="call-stage-tap"]').exists()).toBe(false)
  })

  it('full view gives the presentation the window and the document full screen; leaving full screen ends it', async () => {
    const request = vi.fn().mockResolvedValue(undefined)
    const exit = vi.fn().mockResolvedValue(undefined)
    let fullscreenElement: Element | null = null
    Object.defineProperty(document, 'fullscreenEnabled', { configurable: true, get: () => true })
    Object.defineProperty(document, 'fullscreenElement', { configurable: true, get: () => fullscreenElement })
    document.documentElement.requestFullscreen = request
    document.exitFullscreen = exit
    try {
      inCall([p('me:x', { isLocal: true }), cam('bob:y', { screenShareEnabled: true, screenTrack: painter })])
      const wrapper = mount(CallOverlay, { global })
      await wrapper.findAll('[data-testid="call-strip-tile"]')[1].trigger('click')
      await wrapper.get('[data-testid="call-full-view"]').trigger('click')
      expect(request).toHaveBeenCalledTimes(1)
      expect(wrapper.find('[data-testid="call-strip"]').exists()).toBe(false)
      expect(wrapper.find('[data-testid="call-strip-presentation"]').exists()).toBe(false)
      expect(wrapper.get('[data-testid="call-full-view"]').attributes('aria-label')).toBe('Exit full screen')
      fullscreenElement = document.documentElement
      // The window leaves full screen by other means (Escape, the desktop).
      fullscreenElement = null
      document.dispatchEvent(new Event('fullscreenchange'))
      await nextTick()
      expect(wrapper.find('[data-testid="call-strip"]').exists()).toBe(true)
      expect(wrapper.get('[data-testid="call-full-view"]').attributes('aria-label')).toBe('Full screen')
      // Back in full view, the button leaves it and the document full screen with it.
      await wrapper.get('[data-testid="call-full-view"]').trigger('click')
      fullscreenElement = document.documentElement
      await wrapper.get('[data-testid="call-full-view"]').trigger('click')
      expect(exit).toHaveBeenCalledTimes(1)
      expect(wrapper.find('[data-testid="call-strip"]').exists()).toBe(true)
    } finally {
      delete (document as { fullscreenEnabled?: boolean }).fullscreenEnabled
      delete (document as { fullscreenElement?: Element | null }).fullscreenElement
    }
  })

  it('the full-view button is only there while somebody else presents', () => {
    inCall([p('me:x', { isLocal: true, screenShareEnabled: true, screenTrack: painter }), cam('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.find('[data-testid="call-full-view"]').exists()).toBe(false)
  })

  it('back leaves full view first, then minimises the call', async () => {
    const store = inCall([p('me:x', { isLocal: true }), cam('bob:y', { screenShareEnabled: true, screenTrack: painter })])
    const wrapper = mount(CallOverlay, { global, attachTo: document.body })
    await wrapper.get('[data-testid="call-full-view"]').trigger('click')
    const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }))
    escape()
    await nextTick()
    expect(wrapper.find('[data-testid="call-strip"]').exists()).toBe(true)
    expect(store.minimized).toBe(false)
    escape()
    await nextTick()
    expect(store.minimized).toBe(true)
    wrapper.unmount()
  })

  it('the self-view swaps on Enter and click, settles in the corner it is dragged to', async () => {
    direct([cam('me:x', { isLocal: true }), cam('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    const mainIdentity = () => wrapper.findAll('[data-testid="call-tile"]')[0].attributes('data-identity')
    const selfView = () => wrapper.get('[data-testid="call-self-view"]')
    expect(mainIdentity()).toBe('bob:y')
    expect(selfView().attributes('aria-label')).toBe('Swap views')
    await selfView().trigger('keydown', { key: 'Enter' })
    expect(mainIdentity()).toBe('me:x')
    await selfView().trigger('pointerdown', { pointerId: 1, button: 0, clientX: 10, clientY: 10 })
    await selfView().trigger('pointerup', { pointerId: 1, button: 0, clientX: 12, clientY: 10 })
    expect(mainIdentity()).toBe('bob:y')

    const field = wrapper.get('[data-testid="call-self-view"]').element.parentElement!
    field.getBoundingClientRect = () => ({ left: 0, top: 0, width: 1000, height: 600 }) as DOMRect
    selfView().element.getBoundingClientRect = () => ({ left: 100, top: 400, width: 112, height: 150 }) as DOMRect
    await selfView().trigger('pointerdown', { pointerId: 1, button: 0, clientX: 900, clientY: 50 })
    await selfView().trigger('pointermove', { pointerId: 1, clientX: 150, clientY: 450 })
    expect(selfView().attributes('style')).toContain('translate(-750px, 400px)')
    await selfView().trigger('pointerup', { pointerId: 1, button: 0, clientX: 150, clientY: 450 })
    expect(selfView().attributes('data-corner')).toBe('bottom-left')
    expect(selfView().classes()).toEqual(expect.arrayContaining(['bottom-0', 'left-0']))
    expect(mainIdentity()).toBe('bob:y')
  })

  it('a direct call with the peer\'s photo shows it blurred behind the avatar, on a dark stage', () => {
    direct([p('me:x', { isLocal: true })], { id: 'bob', display_name: 'Bob', avatar_url: 'https://example.test/bob.jpg' })
    useCallStore().$patch({ phase: 'incoming' })
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.get('[data-testid="call-backdrop"] img').attributes('src')).toBe('https://example.test/bob.jpg')
    expect(wrapper.get('[data-testid="call-overlay"]').classes()).toContain('text-white')
  })

  it('without a photo the avatar stage keeps the page colours and shows no backdrop', () => {
    direct([p('me:x', { isLocal: true })])
    const wrapper = mount(CallOverlay, { global })
    expect(wrapper.find('[data-testid="call-backdrop"]').exists()).toBe(false)
    expect(wrapper.get('[data-testid="call-overlay"]').classes()).not.toContain('text-white')
  })

  it('each control shows its label as a tooltip, below it in the top row', () => {
    inCall([p('me:x', { isLocal: true }), cam('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    const tip = (id: string) => wrapper.get(`[data-testid="${id}"] [data-testid="call-tooltip"]`)
    expect(tip('call-mute').text()).toBe('Mute')
    expect(tip('call-mute').classes()).toContain('bottom-full')
    expect(tip('call-minimize').text()).toBe('Minimize')
    expect(tip('call-minimize').classes()).toContain('top-full')
  })

  it('controls the desktop leg cannot act on are not offered', () => {
    inCall([cam('me:x', { isLocal: true }), cam('bob:y')])
    const wrapper = mount(CallOverlay, { global })
    for (const id of ['call-audio-only-toggle', 'call-audio-only', 'call-video-notice', 'call-flip', 'call-speaker']) {
      expect(wrapper.find(`[data-testid="${id}"]`).exists(), id).toBe(false)
    }
  })
})

describe('ChannelCallBanner and CallLogRow', () => {
  it('the banner shows a live call with people in it and joins it', async () => {
    const store = useCallStore()
    store.liveCalls = { g1: record() }
    const join = vi.spyOn(store, 'join').mockResolvedValue()
    const wrapper = mount(ChannelCallBanner, { props: { channelId: 'g1', callable: true }, global })
    expect(wrapper.text()).toContain('2 people')
    await wrapper.get('[data-testid="channel-call-join"]').trigger('click')
    expect(join).toHaveBeenCalledWith('c1', false, false, 'g1')
    store.liveCalls = { g1: record({ participant_ids: [] }) }
    await nextTick()
    expect(wrapper.find('[data-testid="channel-call-banner"]').exists()).toBe(false)
  })

  it('a missed call row calls back with the call\'s kind', async () => {
    const msg = { created_at: '2026-01-01T13:07:00', call: record({ is_group: false, state: 'ended', outcome: 'missed', kind: 'video', caller_id: 'bob' }) }
    const wrapper = mount(CallLogRow, { props: { msg, selfId: 'me', callable: true }, global })
    expect(wrapper.text()).toContain('1:07 PM')
    expect(wrapper.find('[data-testid="call-log-missed"]').exists()).toBe(true)
    await wrapper.get('[data-testid="call-back"]').trigger('click')
    expect(wrapper.emitted('call-back')).toEqual([['video']])
  })
})
