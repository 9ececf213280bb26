import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { enableAutoUnmount, flushPromises, mount } from '@vue/test-utils'
import { createAppI18n } from '@/i18n'
import { $, $$, click, confirmAlert } from '@/components/testing/bodyQueries'
import { toast } from '@/components/shell/toast'
import { useChannelsStore } from '@/stores/channels'
import type { Channel } from '@/stores/channelRecords'
import { channel, fakeService, ME, signedInWithTeams } from '@/stores/testing/teamStoreFixture'
import ChannelMembersPanel from './ChannelMembersPanel.vue'

vi.mock('@/services/cache/cacheWipes', () => ({ wipeTeam: vi.fn(async () => undefined), wipeAll: vi.fn(async () => undefined), forgetChannel: vi.fn() }))

enableAutoUnmount(afterEach)
const global = { plugins: [createAppI18n()] }
let service: ReturnType<typeof fakeService>
const person = (id: string, role: 'admin' | 'member' = 'member') => ({ user_id: id, display_name: id[0].toUpperCase() + id.slice(1), phone: `+855 ${id.length}00`, avatar_url: null, role })
const rosterEntry = (id: string) => ({ id, display_name: id[0].toUpperCase() + id.slice(1), phone: '+1', role: 'member', avatar_url: null, is_active: true })
const path = '/teams/t1/channels/c1/members'

async function open(fields: Partial<Channel>, members = [person(ME, 'admin'), person('bo'), person('cy')]) {
  useChannelsStore().channels = [channel('c1', { role: 'admin', member_count: members.length, ...fields })]
  service.answer(path, { members })
  const w = mount(ChannelMembersPanel, { props: { modelValue: true, teamId: 't1', channelId: 'c1' }, global, attachTo: document.body })
  await flushPromises()
  return w
}

beforeEach(async () => {
  await signedInWithTeams()
  service = fakeService()
  toast.visible = false
  document.body.innerHTML = ''
})

describe('ChannelMembersPanel', () => {
  it.each([
    ['a channel admin of an ordinary channel', { role: 'admin' }, { add: 1, remove: 2, announcer: 0 }],
    ['a channel admin of the default channel', { role: 'admin', is_default: true }, { add: 1, remove: 0, announcer: 0 }],
    ['a channel admin of an announcement channel', { role: 'admin', kind: 'announcement' }, { add: 0, remove: 0, announcer: 2 }],
    ['a plain member', { role: 'member' }, { add: 0, remove: 0, announcer: 0 }],
  ] as const)('%s: never a button on their own row', async (_n, fields, want) => {
    await open(fields)
    expect({ add: $$('members-add').length, remove: $$('channel-member-remove').length, announcer: $$('channel-member-announcer').length }).toEqual(want)
    const own = $$('channel-member-row')[0]
    expect(own.querySelector('[data-testid="channel-member-remove"], [data-testid="channel-member-announcer"]')).toBeNull()
  })

  it('a query of part of a phone lists the name matches first; no match shows its empty state', async () => {
    await open({}, [person(ME, 'admin'), person('bo'), { ...person('cy'), phone: '+855 777' }, { ...person('al77'), phone: '+1' }])
    const search = document.querySelector<HTMLInputElement>('input')!
    search.value = '77'
    search.dispatchEvent(new Event('input'))
    await flushPromises()
    expect($$('channel-member-open').map((b) => b.querySelector('.font-medium')!.textContent)).toEqual(['Al77', 'Cy'])
    search.value = 'zz'
    search.dispatchEvent(new Event('input'))
    await flushPromises()
    expect(document.body.textContent).toContain('No members match')
  })

  it('removal asks first, then drops the member and lowers the count; a refusal says why', async () => {
    await open({})
    service.answer(`${path}/bo`, null, 204, 'DELETE')
    await click($$('channel-member-remove')[0])
    expect(document.querySelector('[role="alertdialog"]')!.textContent).toContain('Bo will lose access to this channel and its files.')
    await confirmAlert()
    expect($$('channel-member-row')).toHaveLength(2)
    expect(useChannelsStore().byId('c1')!.member_count).toBe(2)
    service.answer(`${path}/cy`, { error: 'Only channel admins can do that' }, 403, 'DELETE')
    await click($$('channel-member-remove')[0])
    await confirmAlert()
    expect([toast.message, $$('channel-member-row').length]).toEqual(['Only channel admins can do that', 2])
  })

  it('the announcer toggle sets the opposite role and says so', async () => {
    await open({ kind: 'announcement' })
    service.answer(`${path}/bo`, { members: [person(ME, 'admin'), person('bo', 'admin'), person('cy')] }, 200, 'PATCH')
    await click($$('channel-member-announcer')[0])
    expect(service.bodies(`${path}/bo`, 'PATCH')).toEqual([{ role: 'admin' }])
    expect(toast.message).toBe('Bo can now post announcements.')
    expect($$('channel-member-announcer')[0].getAttribute('aria-label')).toBe('Stop this person announcing')
  })

  it('two teammates are added in a row without closing the picker; each leaves the candidates', async () => {
    await open({}, [person(ME, 'admin')])
    service.answer('/teams/t1/roster', { members: [rosterEntry(ME), rosterEntry('bo'), rosterEntry('cy')] })
    await click($('members-add'))
    expect($$('invite-candidate').map((b) => b.textContent!.trim()[0])).toEqual(['B', 'C'])
    service.answer(path, { members: [person(ME, 'admin'), person('bo')] }, 200, 'POST')
    await click($$('invite-candidate')[0])
    expect(toast.message).toBe('Bo was added to the channel.')
    service.answer(path, { members: [person(ME, 'admin'), person('bo'), person('cy')] }, 200, 'POST')
    await click($$('invite-candidate')[0])
    expect(service.bodies(path, 'POST')).toEqual([{ user_id: 'bo' }, { user_id: 'cy' }])
    expect(document.body.textContent).toContain('Everyone is already here')
    expect(useChannelsStore().byId('c1')!.member_count).toBe(3)
  })

  it('a refused add shows the reason in the picker, which stays open', async () => {
    await open({}, [person(ME, 'admin')])
    service.answer('/teams/t1/roster', { members: [rosterEntry('bo')] })
    service.answer(path, { error: 'This channel is archived' }, 403, 'POST')
    await click($('members-add'))
    await click($$('invite-candidate')[0])
    expect($('invite-error')!.textContent).toBe('This channel is archived')
    expect($$('invite-candidate')).toHaveLength(1)
  })

  it('back closes the panel; a row opens the person', async () => {
    const w = await open({})
    await click($$('channel-member-open')[1])
    await click($('members-back'))
    expect(w.emitted('open-member')).toEqual([['bo']])
    expect(w.emitted('update:modelValue')).toEqual([[false]])
  })
})
