// The home tab's wiring: mounted with its stores, each event its children emit is fired and its
// effect seen in the stores, the router or the sheets.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'
import { enableAutoUnmount, type VueWrapper } from '@vue/test-utils'
import { childStubs, fireFrom, frameStub, listStub, mountScreen, screenRouter, settle, signedInScreen } from '@/screens/testing/screenHarness'
import { useChannelsStore } from '@/stores/channels'
import { channel } from '@/stores/testing/teamStoreFixture'
import { useWorkspacesStore } from '@/stores/workspaces'
import HomeView from './HomeView.vue'

enableAutoUnmount(afterEach)

const A = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const P1 = '1f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const P2 = '2f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

const stubs = {
  ...childStubs(['Header', 'SearchButton', 'HomeChannelRow', 'Fab', 'CreateChannelSheet', 'ChannelActionsSheet', 'WorkspaceSwitcherSheet', 'EmptyState']),
  Layout: frameStub('Layout', ['header', 'default', 'fab', 'overlays']),
  ReorderList: listStub('ReorderList', 'items', (item) => ({ item, menu: () => undefined })),
  VirtualRows: listStub('VirtualRows', 'entries', (entry) => ({ entry })),
}

let router: Router
let w: VueWrapper

beforeEach(async () => {
  await signedInScreen()
  const channels = useChannelsStore()
  channels.channels = [channel(A), channel(P1, { pinned_at: '2026-01-01T00:00:00Z', pin_position: 1 }), channel(P2, { pinned_at: '2026-01-01T00:00:00Z', pin_position: 2 })]
  channels.ready = true
  for (const action of ['loadChannels', 'restoreOffline', 'setPinned', 'reorderPinned'] as const) vi.spyOn(channels, action).mockResolvedValue(undefined as never)
  vi.spyOn(channels, 'switchChannel').mockImplementation(async (_team, id) => void (channels.activeChannelId = id))
  vi.spyOn(useWorkspacesStore(), 'load').mockResolvedValue(undefined as never)
  router = await screenRouter('/home')
  w = mountScreen(HomeView, router, stubs)
  await settle()
})
afterEach(() => vi.restoreAllMocks())

const child = (name: string) => w.findComponent({ name })
const fire = (name: string, event: string, ...args: unknown[]) => fireFrom(w, name, event, ...args)

describe('the home tab hands its children\'s events on', () => {
  it('loads the channel list of the current team on mount', () => {
    expect(useChannelsStore().loadChannels).toHaveBeenCalledWith('t1')
  })

  it.each([
    ['a channel row', 'HomeChannelRow', 'select', A],
    ['a new channel', 'CreateChannelSheet', 'created', { id: A }],
  ])('%s opens its channel', async (_n, name, event, arg) => {
    const push = vi.spyOn(router, 'push').mockResolvedValue(undefined)
    await fire(name, event, arg)
    expect(useChannelsStore().switchChannel).toHaveBeenCalledWith('t1', A)
    expect(push).toHaveBeenCalledWith(`/chats/${A}`)
  })

  it.each([['a channel row'], ['the pinned list']])('a menu from %s opens the actions of that channel; its pin and move reach the store', async (from) => {
    // A pinned row's menu goes through its list; the others' rows open it themselves.
    if (from === 'the pinned list') await fire('ReorderList', 'menu', P1)
    else {
      w.findAllComponents({ name: 'HomeChannelRow' }).at(-1)!.vm.$emit('menu', P1)
      await settle()
    }
    expect(child('ChannelActionsSheet').props('modelValue')).toBe(true)
    expect(child('ChannelActionsSheet').vm.$attrs.channel).toMatchObject({ id: P1 })
    const channels = useChannelsStore()
    await fire('ChannelActionsSheet', 'toggle-pin', channels.byId(P1))
    expect(channels.setPinned).toHaveBeenCalledWith('t1', P1, false)
    await fire('ChannelActionsSheet', 'move', 1)
    expect(channels.reorderPinned).toHaveBeenCalledWith('t1', [P2, P1])
  })

  it('a drag in the pinned list saves the order; the button, the title and search open their sheets and screen', async () => {
    await fire('ReorderList', 'reorder', [P2, P1])
    expect(useChannelsStore().reorderPinned).toHaveBeenCalledWith('t1', [P2, P1])
    await fire('Fab', 'click')
    expect(child('CreateChannelSheet').props('modelValue')).toBe(true)
    const switchTo = vi.spyOn(useWorkspacesStore(), 'switchTo').mockResolvedValue(undefined as never)
    await fire('Header', 'title-click')
    expect(child('WorkspaceSwitcherSheet').props('modelValue')).toBe(true)
    await fire('WorkspaceSwitcherSheet', 'select', 't2')
    expect(switchTo).toHaveBeenCalledWith('t2')
    const push = vi.spyOn(router, 'push').mockResolvedValue(undefined)
    await fire('SearchButton', 'click')
    expect(push).toHaveBeenCalledWith('/search')
  })
})
