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
