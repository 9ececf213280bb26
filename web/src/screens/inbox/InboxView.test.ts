// The inbox's wiring: mounted with its stores, kept alive as the shell keeps it, each event its
// children emit is fired and its effect seen in the stores, the router or the menu.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import type { Router } from 'vue-router'
import { enableAutoUnmount, type VueWrapper } from '@vue/test-utils'
import { childStubs, fireFrom, frameStub, mountScreen, screenRouter, settle, signedInScreen } from '@/screens/testing/screenHarness'
import { useBoardNotificationsStore } from '@/stores/boardNotifications'
import type { BoardNotification, InboxItem } from '@/stores/feedRecords'
import { useInboxStore } from '@/stores/inbox'

import { useUnreadStore } from '@/stores/unread'
import InboxView from './InboxView.vue'

enableAutoUnmount(afterEach)

const C = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const ROOT = '3f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const MSG = '4f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const BOARD = '5f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const CARD = '6f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

const mention: InboxItem = {
  cursor_id: '7', kind: 'mention', event_at: '2026-01-02T09:00:00Z', is_unread: true, channel_id: C, channel_name: 'design',
  actor_id: 'u2', actor_name: 'Dara', message_id: MSG, thread_root_id: ROOT,
}
const cardNote: BoardNotification = { id: 'n1', card_id: CARD, board_id: BOARD, created_at: '2026-01-02T08:00:00Z', is_unread: true, kind: 'board_card_assigned' }

const stubs = {
  ...childStubs(['Header', 'FilterChips', 'InboxRow', 'BoardNotificationRow', 'DropdownMenu', 'EmptyState']),
  Layout: frameStub('Layout', ['header', 'default', 'overlays']),
}

let router: Router
let w: VueWrapper
const shown = ref(true)

beforeEach(async () => {
  await signedInScreen()
  const inbox = useInboxStore()
  const boards = useBoardNotificationsStore()
  for (const store of [inbox, boards]) vi.spyOn(store, 'load').mockResolvedValue(undefined)
  vi.spyOn(inbox, 'restoreOffline').mockResolvedValue(undefined)
  vi.spyOn(inbox, 'setFilter').mockImplementation(async (filter) => void (inbox.filter = filter))
  inbox.items = [mention]
  inbox.loaded = true
  boards.items = [cardNote]
  boards.loaded = true
  router = await screenRouter('/inbox')
  shown.value = true
  w = mountScreen(InboxView, router, stubs, shown)
  await settle()
})
afterEach(() => vi.restoreAllMocks())

const child = (name: string) => w.findComponent({ name })
const fire = (name: string, event: string, ...args: unknown[]) => fireFrom(w, name, event, ...args)

describe('the inbox hands its children\'s events on', () => {
  it('opening a mention made in a thread marks its channel, selects it and opens the thread at it', async () => {
    const push = vi.spyOn(router, 'push').mockResolvedValue(undefined)
    const markChannelRead = vi.spyOn(useInboxStore(), 'markChannelRead').mockResolvedValue(undefined)
    await fire('InboxRow', 'open', mention)
    expect(markChannelRead).toHaveBeenCalledWith(C)
    expect(child('InboxRow').props('selected')).toBe(true)
    expect(push).toHaveBeenCalledWith({ path: `/chat/thread/${ROOT}`, query: { channel: C, message: MSG } })
  })

  it.each([
    ['an unread reaction tells the service its channel was read', { kind: 'reaction', is_unread: true }, [[C]]],
    ['a reaction already read does not', { kind: 'reaction', is_unread: false }, []],
    ['an unread mention leaves it to the channel\'s read position', { kind: 'mention', is_unread: true }, []],
  ] as const)('opening an item: %s', async (_name, over, calls) => {
    vi.spyOn(router, 'push').mockResolvedValue(undefined)
    const resend = vi.spyOn(useUnreadStore(), 'resendReadMark').mockImplementation(() => undefined)
    await fire('InboxRow', 'open', { ...mention, ...over, thread_root_id: null })
    expect(resend.mock.calls).toEqual(calls)
  })

  it('opening a board notification marks it read and opens its card', async () => {
    const push = vi.spyOn(router, 'push').mockResolvedValue(undefined)
    const markRead = vi.spyOn(useBoardNotificationsStore(), 'markRead').mockResolvedValue(undefined as never)
    await fire('BoardNotificationRow', 'open', cardNote)
    expect(markRead).toHaveBeenCalledWith('n1')
    expect(push).toHaveBeenCalledWith({ path: `/board/${BOARD}`, query: { card: CARD } })
  })

  it.each([
    ['mention', 'setFilter', ['mention']],
    ['boards', 'load', []],
  ] as const)('choosing the "%s" chip', async (chip, action, called) => {
    const store = chip === 'boards' ? useBoardNotificationsStore() : useInboxStore()
    const spy = store[action as 'load'] as unknown as ReturnType<typeof vi.fn>
    spy.mockClear()
    await fire('FilterChips', 'update:modelValue', chip)
    expect(spy).toHaveBeenCalledWith(...called)
    expect(child('FilterChips').props('modelValue')).toBe(chip)
  })

  it('the more button opens the menu; mark all read marks the channels of unread items', async () => {
    await w.get('[data-testid="inbox-more"]').trigger('click')
    expect(child('DropdownMenu').props('modelValue')).toBe(true)
    const markChannelRead = vi.spyOn(useUnreadStore(), 'markChannelRead').mockImplementation(() => undefined)
    const markAll = vi.spyOn(useBoardNotificationsStore(), 'markAllRead').mockResolvedValue(undefined as never)
    useBoardNotificationsStore().unreadCount = 1
    await w.get('[data-testid="inbox-mark-all"]').trigger('click')
    expect(markChannelRead).toHaveBeenCalledWith(C)
    expect(markAll).toHaveBeenCalled()
    expect(child('DropdownMenu').props('modelValue')).toBe(false)
  })

  it.each([
    ['a reaction or thread reply arriving', () => useInboxStore().noteArrival()],
    ['a new mention raising the badge', () => useUnreadStore().noteMention(C)],
  ])('%s while the inbox is shown reloads both feeds in the background', async (_name, arrive) => {
    const loads = [useInboxStore().load, useBoardNotificationsStore().load] as unknown as Array<ReturnType<typeof vi.fn>>
    loads.forEach((load) => load.mockClear())
    arrive()
    await settle()
    for (const load of loads) expect(load).toHaveBeenCalledWith({ background: true })
  })

  it('coming back to the kept inbox reloads both feeds in the background', async () => {
    const loads = [useInboxStore().load, useBoardNotificationsStore().load] as unknown as Array<ReturnType<typeof vi.fn>>
    loads.forEach((load) => load.mockClear())
    shown.value = false
    await settle()
    shown.value = true
    await settle()
    for (const load of loads) expect(load).toHaveBeenCalledWith({ background: true })
  })
})
