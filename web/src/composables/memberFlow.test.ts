import { beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h } from 'vue'
import { flushPromises, mount } from '@vue/test-utils'
import { createMemoryHistory, createRouter } from 'vue-router'
import { createAppI18n } from '@/i18n'
import { toast } from '@/components/shell/toast'
import { useChannelsStore } from '@/stores/channels'
import { channel, direct, fakeService, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import { memberFlow } from './memberFlow'

vi.mock('@/services/platform/wideLayout', () => ({ isWideLayout: () => true }))

let service: ReturnType<typeof fakeService>
const roster = [{ id: 'bo', display_name: 'Bo', phone: '+1', role: 'member', avatar_url: null, is_active: true }]

function host(messages: Array<{ sender_id: string; sender_name: string; sender_is_active: boolean }> = []) {
  const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:p(.*)*', component: { render: () => null } }] })
  let flow!: ReturnType<typeof memberFlow>
  const Host = defineComponent({
    setup() {
      flow = memberFlow({ messages: () => messages })
      return () => h('div')
    },
  })
  mount(Host, { global: { plugins: [createAppI18n(), router] } })
  return { flow, router }
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  service.answer('/teams/t1/roster', { members: roster })
  toast.visible = false
})

describe('the member flow', () => {
  it.each([
    { name: 'a teammate in the roster opens with their record', user: 'bo', messages: [], person: 'Bo', active: true, toast: '' },
    {
      name: 'a removed sender opens as a placeholder profile',
      user: 'gone',
      messages: [{ sender_id: 'gone', sender_name: 'Old Timer', sender_is_active: false }],
      person: 'Old Timer',
      active: false,
      toast: '',
    },
    { name: 'someone unknown says the profile could not load', user: 'ghost', messages: [], person: null, active: null, toast: "Couldn't load that profile. Check your connection and try again." },
  ])('$name', async ({ user, messages, person, active, toast: text }) => {
    const channels = useChannelsStore()
    channels.channels = [channel('general')]
    channels.activeChannelId = 'general'
    const { flow } = host(messages)
    flow.channelOpen.value = true
    await flow.openMember(user)
    expect(flow.channelOpen.value).toBe(false)
    expect(flow.directOpen.value).toBe(person !== null)
    expect(flow.person.value?.display_name ?? null).toBe(person)
    expect(flow.person.value ? flow.person.value.is_active !== false : null).toBe(active)
    expect(toast.visible ? toast.message : '').toBe(text)
  })

  it('the peer of the open conversation opens without a record, and so does the header', async () => {
    const channels = useChannelsStore()
    channels.channels = [direct('dm-bo', 'bo')]
    channels.activeChannelId = 'dm-bo'
    const { flow } = host()
    await flow.openMember('bo')
    expect([flow.directOpen.value, flow.person.value]).toEqual([true, null])
    expect(service.calls).toHaveLength(0)
    flow.directOpen.value = false
    flow.openInfo()
    expect([flow.directOpen.value, flow.channelOpen.value]).toEqual([true, false])
  })

  it('"chat" enters the existing conversation, or drafts one', async () => {
    const channels = useChannelsStore()
    channels.channels = [channel('general'), direct('dm-bo', 'bo')]
    channels.directsReady = true
    const { flow, router } = host()
    await flow.chatWith({ id: 'bo', display_name: 'Bo' })
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/dm/dm-bo')
    await flow.chatWith({ id: 'cy', display_name: 'Cy' })
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/dm/new/cy')
    expect(channels.draftPeer?.id).toBe('cy')
  })
})
