import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { getActivePinia } from 'pinia'
import type { Router } from 'vue-router'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { addressOnlyRouter } from '@/router/testing/addressOnlyRoutes'
import { useAuthStore } from '@/stores/auth'
import { useChannelsStore } from '@/stores/channels'
import { teamPeers } from '@/stores/chat/teamPeers'
import { freshStore } from '@/stores/chat/testing/chatHarness'
import { channel, direct, fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { useMembersStore } from '@/stores/members'
import { chatNavigation } from './chatNavigation'

enableAutoUnmount(afterEach)

const A = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const B = '1f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const DM = '2f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const M = '3f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const PEER = '4f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const NEWCOMER = '5f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const STRANGER = '6f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

let router: Router

beforeEach(async () => {
  await signedInWithTeams()
  fakeService()
  useAuthStore().token = 'token'
  freshStore({ teamStores: teamPeers })
  const channels = useChannelsStore()
  channels.channels = [channel(A), channel(B), direct(DM, PEER), channel('c-left', { is_member: false })]
  channels.ready = true
  channels.directsReady = true
  channels.activeChannelId = A
  useMembersStore().roster = [{ id: NEWCOMER, display_name: 'Newcomer', avatar_url: null, is_active: true }]
  router = addressOnlyRouter()
  await router.push(`/chats/${A}`)
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
})
afterEach(() => vi.restoreAllMocks())

async function screen() {
  const jumps: string[] = []
  const toasts: string[] = []
  let nav!: ReturnType<typeof chatNavigation>
  mount(
    defineComponent({
      setup() {
        nav = chatNavigation({
          list: () => null,
          jumpTo: (id) => jumps.push(id),
          onSwitch: () => undefined,
          onShown: () => undefined,
          sweep: () => undefined,
          focusComposer: () => undefined,
          toast: (key) => toasts.push(key),
        })
        return () => h('div')
      },
    }),
    { global: { plugins: [router, getActivePinia()!] } },
  )
  await nav.activate()
  await settle()
  return { jumps, toasts }
}

async function settle() {
  for (let i = 0; i < 5; i++) {
    await flushPromises()
    await nextTick()
  }
}

describe('following the address', () => {
  it.each([
    ['a message of the open channel: the query goes, the jump follows', `/chats/${A}?message=${M}`, `/chats/${A}`, A, [M], []],
    ['a message of another channel: switched, then the jump', `/chats/${B}?message=${M}`, `/chats/${B}`, B, [M], []],
    ['a channel the user cannot see: a toast, the address back', `/chats/${STRANGER}`, `/chats/${A}`, A, [], ['chat.channelUnavailable']],
    ['a message query that is not an id: ignored', `/chats/${A}?message=..%2Fconfig`, `/chats/${A}?message=..%2Fconfig`, A, [], []],
    ['a draft for a member who has a direct message: that conversation', `/dm/new/${PEER}`, `/dm/${DM}`, DM, [], []],
    ['a draft for a member outside the roster: a toast and the list', `/dm/new/${STRANGER}`, '/dm', A, [], ['dm.personUnavailable']],
  ])('%s', async (_n, address, landed, activeId, jumps, toasts) => {
    const s = await screen()
    await router.push(address)
    await settle()
    expect(router.currentRoute.value.fullPath).toBe(landed)
    expect(useChannelsStore().activeChannelId).toBe(activeId)
    expect(s.jumps).toEqual(jumps)
    expect(s.toasts).toEqual(toasts)
  })

  it('a draft for a member without one shows the draft', async () => {
    await screen()
    await router.push(`/dm/new/${NEWCOMER}`)
    await settle()
    const channels = useChannelsStore()
    expect([channels.isDraftDirect, channels.draftPeer?.display_name, channels.activeChannelId]).toEqual([true, 'Newcomer', ''])
  })

  it('an address that changes while the one before is still being followed is followed too', async () => {
    await screen()
    const channels = useChannelsStore()
    const switching = channels.switchChannel.bind(channels)
    let release!: () => void
    const held = new Promise<void>((r) => (release = r))
    vi.spyOn(channels, 'switchChannel').mockImplementationOnce(async (team, id) => {
      await held
      return switching(team, id)
    })
    await router.push(`/chats/${B}`)
    await settle()
    await router.push(`/dm/${DM}`)
    await settle()
    release()
    await settle()
    expect([channels.activeChannelId, router.currentRoute.value.fullPath]).toEqual([DM, `/dm/${DM}`])
  })

  it('the address follows a switch made elsewhere (the sidebar)', async () => {
    await screen()
    useChannelsStore().activeChannelId = DM
    await settle()
    expect(router.currentRoute.value.fullPath).toBe(`/dm/${DM}`)
  })
})
