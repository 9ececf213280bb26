import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { $, $$, click, confirmAlert } from '@/components/testing/bodyQueries'
import { toast } from '@/components/shell/toast'
import { useCallStore } from '@/stores/call/callStore'
import { useChannelsStore } from '@/stores/channels'
import type { Channel } from '@/stores/channelRecords'
import { channel, direct, fakeService, ME, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import ChannelDetailsPanel from './ChannelDetailsPanel.vue'
import DirectDetailsPanel from './DirectDetailsPanel.vue'

vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined), forgetChannel: vi.fn() }))
const clipboard = vi.hoisted(() => ({ copied: [] as string[] }))
vi.mock('@/utils/text/clipboardAccess', () => ({ copyText: async (text: string) => (clipboard.copied.push(text), true) }))
const leg = vi.hoisted(() => ({ available: false }))
vi.mock('@/services/call/legChoice', async (original) => ({ ...(await original<object>()), callsAvailable: () => leg.available }))

enableAutoUnmount(afterEach)
const global = { plugins: [createAppI18n()] }
let service: ReturnType<typeof fakeService>

const member = (user_id: string, role: 'admin' | 'member' = 'member') => ({ user_id, display_name: user_id.toUpperCase(), phone: `+855${user_id.length}`, avatar_url: null, role })

function quietService() {
  for (const path of ['/teams/t1/channels/design/files?limit=30', '/teams/t1/channels/dm-bo/files?limit=30']) service.answer(path, { files: [], has_more: false })
  service.answer('/teams/t1/channels/design/shared-counts', { media: 2, files: 1, links: 0 })
  service.answer('/teams/t1/channels/dm-bo/shared-counts', { media: 0, files: 0, links: 0 })
  service.answer('/teams/t1/channels/design/members', { members: [member(ME, 'admin'), member('bo')] })
  service.answer('/teams/t1/presence', { online: ['bo'], last_seen: {} })
}

async function openChannel(fields: Partial<Channel> = {}) {
  const channels = useChannelsStore()
  channels.channels = [channel('general', { is_default: true }), channel('design', { role: 'admin', description: 'Pixels', ...fields })]
  channels.ready = true
  channels.activeChannelId = 'design'
  const w = mount(ChannelDetailsPanel, { props: { modelValue: true }, global, attachTo: document.body })
  await flushPromises()
  return { w, channels }
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  quietService()
  toast.visible = false
  clipboard.copied = []
  document.body.innerHTML = ''
})

describe('ChannelDetailsPanel', () => {
  it('shows the channel, its counts and its tiles', async () => {
    await openChannel()
    expect($('channel-header-name')!.textContent).toBe('design')
    expect($('channel-header-description')!.textContent).toBe('Pixels')
    expect($('details-counts')!.textContent).toBe('2 media · 1 file')
    expect($('details-members-tile')!.textContent).toContain('3 Members')
  })

  it('the notifications tile sets the level; a refused change rolls back and says so', async () => {
    const { channels } = await openChannel()
    await click($('details-notify-tile')?.querySelector('button') ?? $('details-notify-tile'))
    service.answer('/teams/t1/channels/design/notify', { notify_level: 'none' }, 200, 'PUT')
    await click($$('notify-level-option')[2])
    expect(service.bodies('/teams/t1/channels/design/notify', 'PUT')).toEqual([{ notify_level: 'none' }])
    expect(channels.byId('design')!.notify_level).toBe('none')
    await click($('details-notify-tile'))
    service.answer('/teams/t1/channels/design/notify', { error: 'nope' }, 500, 'PUT')
    await click($$('notify-level-option')[1])
    expect(channels.byId('design')!.notify_level).toBe('none')
    expect([toast.visible, toast.message]).toEqual([true, 'Could not change notifications'])
  })

  it('edit opens the edit sheet; archive sends the flipped flag', async () => {
    await openChannel()
    await click($('details-actions'))
    await click($('details-edit'))
    expect(($('edit-channel-name') as HTMLInputElement).value).toBe('design')
    service.answer('/teams/t1/channels/design', { channel: channel('design', { role: 'admin', is_archived: true }) }, 200, 'PATCH')
    await click($('details-actions'))
    await click($('details-archive'))
    expect(service.bodies('/teams/t1/channels/design', 'PATCH')).toEqual([{ is_archived: true }])
    expect($('details-notice')!.textContent).toContain('archived')
  })

  it.each([
    { what: 'leave', item: 'details-leave', path: `/teams/t1/channels/design/members/${ME}` },
    { what: 'delete', item: 'details-delete', path: '/teams/t1/channels/design' },
  ])('$what asks first, then closes the panel with the channel gone', async ({ item, path }) => {
    const { w, channels } = await openChannel()
    service.answer(path, null, 204, 'DELETE')
    await click($('details-actions'))
    await click($(item))
    expect(service.calls.some((c) => c.method === 'DELETE')).toBe(false)
    await confirmAlert()
    expect(service.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual([path])
    expect(channels.byId('design')).toBeNull()
    expect(w.emitted('close')).toHaveLength(1)
    expect(w.emitted('update:modelValue')).toEqual([[false]])
  })

  it('a refused delete keeps the panel open and says why', async () => {
    const { w } = await openChannel()
    service.answer('/teams/t1/channels/design', { error: 'Only channel admins can do that' }, 403, 'DELETE')
    await click($('details-actions'))
    await click($('details-delete'))
    await confirmAlert()
    expect([toast.message, w.emitted('close')]).toEqual(['Only channel admins can do that', undefined])
    expect(document.querySelector('[role="alertdialog"]')).toBeNull()
  })

  it('the members tile slides the member list in; a row passes the person on; back slides it out', async () => {
    const { w } = await openChannel()
    await click($('details-members-tile'))
    expect($$('channel-member-row')).toHaveLength(2)
    await click($$('channel-member-open')[1])
    expect(w.emitted('open-member')).toEqual([['bo']])
    await click($('members-back'))
    expect($('members-panel')).toBeNull()
  })

  it('the card is not drawn while a viewer opened from its shared content lies over it', async () => {
    const { w } = await openChannel()
    const card = () => $('details-dialog')!.classList.contains('invisible')
    expect(card()).toBe(false)
    w.findComponent({ name: 'SharedContentSection' }).vm.$emit('preview', true)
    await flushPromises()
    expect(card()).toBe(true)
    w.findComponent({ name: 'SharedContentSection' }).vm.$emit('preview', false)
    await flushPromises()
    expect(card()).toBe(false)
  })

  it('the close button closes', async () => {
    const { w } = await openChannel()
    await click($('details-close'))
    expect(w.emitted('close')).toHaveLength(1)
  })

  it('a plain member of the default channel sees no actions button', async () => {
    const channels = useChannelsStore()
    channels.channels = [channel('general', { is_default: true })]
    channels.activeChannelId = 'general'
    service.answer('/teams/t1/channels/general/shared-counts', { media: 0, files: 0, links: 0 })
    service.answer('/teams/t1/channels/general/files?limit=30', { files: [], has_more: false })
    mount(ChannelDetailsPanel, { props: { modelValue: true }, global, attachTo: document.body })
    await flushPromises()
    expect($('details-actions')).toBeNull()
    expect($('details-notify-tile')).not.toBeNull()
  })
})

describe('DirectDetailsPanel', () => {
  const bo = { id: 'bo', display_name: 'Bo', avatar_url: null, phone: '+85512000003', role: 'admin', is_active: true }

  async function openDirect(peer: typeof bo | null) {
    const channels = useChannelsStore()
    channels.channels = [direct('dm-bo', 'bo', { peer: { ...bo } })]
    channels.directsReady = true
    channels.activeChannelId = 'dm-bo'
    const w = mount(DirectDetailsPanel, { props: { modelValue: true, peer }, global, attachTo: document.body })
    await flushPromises()
    return { w, channels }
  }

  it('the peer: message, mute and the copyable phone', async () => {
    const { w, channels } = await openDirect(null)
    expect($('direct-name')!.textContent).toBe('Bo')
    expect($('direct-chips')!.textContent).toContain('Online')
    service.answer('/teams/t1/channels/dm-bo/notify', { notify_level: 'none' }, 200, 'PUT')
    await click($('direct-mute-tile'))
    expect(channels.byId('dm-bo')!.notify_level).toBe('none')
    expect($('direct-mute-tile')!.textContent).toContain('Unmute')
    await click($('direct-phone'))
    expect([clipboard.copied, toast.message]).toEqual([['+85512000003'], 'Phone number copied'])
    await click($('direct-message-tile'))
    expect(w.emitted('chat')).toEqual([[bo]])
    expect(w.emitted('close')).toHaveLength(1)
  })

  it.each([
    ['direct-call-tile', 'audio'],
    ['direct-video-tile', 'video'],
  ])('%s closes the panel and starts a direct call of kind %s', async (tile, kind) => {
    leg.available = true
    const started: unknown[] = []
    const call = useCallStore()
    call.startDirect = async (...args: unknown[]) => void started.push(args)
    const { w } = await openDirect(null)
    await click($(tile))
    expect(started).toEqual([['dm-bo', { id: 'bo', display_name: 'Bo', avatar_url: null }, kind]])
    expect(w.emitted('close')).toHaveLength(1)
    leg.available = false
  })

  it('without a call leg in the page the call tiles stay hidden', async () => {
    await openDirect(null)
    expect([$('direct-call-tile'), $('direct-video-tile')]).toEqual([null, null])
    expect($('direct-message-tile')).not.toBeNull()
  })

  it('a deleted account: no tiles, no contact, no shared content', async () => {
    await openDirect({ ...bo, display_name: '', is_active: false })
    expect($('direct-name')!.textContent).toBe('Deleted account')
    expect([$('direct-message-tile'), $('direct-mute-tile'), $('direct-phone'), $('shared-content')]).toEqual([null, null, null, null])
    expect(document.body.textContent).toContain('This person is no longer on the team.')
  })

  it('one’s own profile shows no tiles', async () => {
    await openDirect({ ...bo, id: ME })
    expect([$('direct-message-tile'), $('direct-mute-tile')]).toEqual([null, null])
  })
})
