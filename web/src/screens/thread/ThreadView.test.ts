// The thread view's wiring: mounted with its stores over a service holding one thread, each event
// its children emit is fired and its effect seen in the stores, the router or the other children.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Router } from 'vue-router'
import { enableAutoUnmount, type VueWrapper } from '@vue/test-utils'
import { childStubs, fireFrom, mountScreen, recorded, screenRouter, settle, signedInScreen } from '@/screens/testing/screenHarness'
import { useBoardsStore } from '@/stores/boards/boards'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'
import { plugTeamPeers, teamPeers } from '@/stores/chat/teamPeers'
import { freshStore } from '@/stores/chat/testing/chatHarness'
import { useChatVoiceStore } from '@/stores/chatVoice'
import { useMembersStore } from '@/stores/members'
import { useDraftsStore } from '@/stores/drafts'
import { channel, ME } from '@/stores/testing/teamStoreFixture'
import ThreadView from './ThreadView.vue'

vi.mock('@/stores/activitySignals', async (original) => (await import('@/screens/testing/screenHarness')).recordingSignals(await original()))
vi.mock('@/services/download/saveToDevice', async () => (await import('@/screens/testing/screenHarness')).recordingSave())
const { typing, stopped, saved } = recorded

enableAutoUnmount(afterEach)

const A = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const ROOT = '3f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const OTHER_ROOT = '4f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const REPLY = '5f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const message = (id: string, seq: number, over = {}) => ({ id, channel_id: A, seq, sender_id: 'u2', sender_name: 'Dara', content: `text ${seq}`, created_at: '2026-01-02T09:00:00Z', ...over })

const list = { scrollToMessage: vi.fn(() => true) }
const menu = { open: vi.fn(), openReactions: vi.fn(), showReaders: vi.fn(), close: vi.fn() }
const composer = { focus: vi.fn() }
const stubs = childStubs(
  ['AppHeader', 'ThreadRootCard', 'MessageList', 'ChatInput', 'ReplyBanner', 'AttachmentFlow', 'MediaViewerLayer', 'AudioPlayerBar', 'MessageMenuHost', 'DropOverlay', 'ComposerRecordButton', 'ComposerRecordingOverlay', 'ConnectionBar', 'DirectDetailsPanel'],
  { MessageList: list, MessageMenuHost: menu, ChatInput: composer },
)

let router: Router
let w: VueWrapper

beforeEach(async () => {
  await signedInScreen()
  plugTeamPeers({ userId: () => ME, teamId: () => 't1' })
  const { service } = freshStore({ teamStores: teamPeers })
  for (const root of [ROOT, OTHER_ROOT]) {
    service.script(`/messages/${root}/thread`, () => ({ root: message(root, 1, { reply_count: 1 }), replies: [message(REPLY, 2, { thread_root_id: root })], has_more: false }))
  }
  const channels = useChannelsStore()
  channels.channels = [channel(A)]
  channels.ready = true
  channels.activeChannelId = A
  router = await screenRouter(`/chat/thread/${ROOT}?channel=${A}`)
  for (const fn of [...Object.values(list), ...Object.values(menu), ...Object.values(composer)]) fn.mockClear()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  w = mountScreen(ThreadView, router, stubs)
  await settle()
})
afterEach(() => vi.restoreAllMocks())

const child = (name: string) => w.findComponent({ name })
const fire = (name: string, event: string, ...args: unknown[]) => fireFrom(w, name, event, ...args)
// The composer stub takes the draft key as a plain attribute.
const composerDraftKey = () => String(child('ChatInput').vm.$attrs['draft-key'] ?? '')

describe('the thread view hands its children\'s events on', () => {
  it('shows the root and its replies', () => {
    expect(child('ThreadRootCard').props('msg').id).toBe(ROOT)
    expect(child('MessageList').props('messages').map((m: { id: string }) => m.id)).toEqual([REPLY])
  })

  it.each([
    ['MessageList', 'load-more', [], 'loadMoreThreadReplies', [ROOT]],
    ['MessageList', 'cancel-upload', [REPLY], 'cancelUpload', [REPLY]],
    ['MessageList', 'retry', [REPLY], 'retry', [REPLY]],
    ['MessageList', 'react', [{ id: REPLY, emoji: '👍' }], 'setReaction', [REPLY, '👍']],
    ['ThreadRootCard', 'react', ['🎉'], 'setReaction', [ROOT, '🎉']],
    ['ChatInput', 'send', [{ content: 'reply', mentions: [] }], 'sendThreadReply', [ROOT, 'reply', []]],
  ] as const)('%s "%s" → the chat store\'s %s', async (name, event, args, action, called) => {
    const spy = vi.spyOn(useChatStore(), action as 'retry').mockImplementation((async () => undefined) as never)
    await fire(name, event, ...args)
    expect(spy).toHaveBeenCalledWith(...called)
  })

  it.each([
    ['MessageList', 'show-menu', [{ id: REPLY }], menu.open, [{ id: REPLY }]],
    ['MessageList', 'show-reaction-users', [{ id: REPLY }], menu.openReactions, [{ id: REPLY }]],
    ['MessageList', 'scroll-to-message', [REPLY], list.scrollToMessage, [REPLY]],
    ['MessageMenuHost', 'replied', [], composer.focus, []],
  ] as const)('%s "%s" reaches the menu, the list or the composer', async (name, event, args, target, called) => {
    await fire(name, event, ...args)
    expect(target).toHaveBeenCalledWith(...called)
  })

  it('files: save-file saves, show-image opens the viewer; typing is signalled in the thread\'s channel', async () => {
    await fire('MessageList', 'save-file', { url: 'https://files.test/a.pdf', name: 'a.pdf', mimeType: 'application/pdf' })
    expect(saved).toEqual(['https://files.test/a.pdf'])
    await fire('ThreadRootCard', 'show-image', 'https://files.test/p.jpg')
    expect(child('MediaViewerLayer').props('preview').mediaIndex.value).toBe(0)
    await fire('ChatInput', 'typing')
    await fire('ChatInput', 'typing-stop')
    expect([typing, stopped]).toEqual([[A], [`typing ${A}`]])
  })

  it.each(['ThreadRootCard', 'MessageList'])('%s "open-member" opens that member\'s profile', async (name) => {
    useMembersStore().roster = [{ id: 'u2', display_name: 'Dara', avatar_url: null, role: 'member', is_active: true }] as never
    await fire(name, 'open-member', 'u2')
    await vi.waitFor(() => expect(child('DirectDetailsPanel').exists()).toBe(true))
    const panel = child('DirectDetailsPanel')
    expect(panel.props('modelValue')).toBe(true)
    expect(panel.vm.$attrs.peer).toMatchObject({ id: 'u2', display_name: 'Dara' })
  })

  it.each(['ThreadRootCard', 'MessageList'])('%s "open-card" opens the card on its board', async (name) => {
    const boards = useBoardsStore()
    boards.list = [{ id: 'b1', name: 'Launch' }] as never
    boards.listReady = true
    await fire(name, 'open-card', { kind: 'card', board_id: 'b1', card_id: 'c9' })
    // The board's screen is compiled on its first visit in this run: give that the time a case gets.
    await vi.waitFor(() => expect(router.currentRoute.value.query.card).toBe('c9'), { timeout: 10_000 })
  })

  it('a reply draft stays with its thread', async () => {
    const drafts = useDraftsStore()
    const shownDraft = () => drafts.read(composerDraftKey())
    drafts.write(composerDraftKey(), 'half a reply')
    await router.push(`/chat/thread/${OTHER_ROOT}?channel=${A}`)
    await settle()
    expect(shownDraft()).toBe('')
    await router.push(`/chat/thread/${ROOT}?channel=${A}`)
    await settle()
    expect(shownDraft()).toBe('half a reply')
  })

  it.each(['AppHeader back', 'the root deleted from the menu'])('%s returns to the channel; a reply banner is cancelled', async (how) => {
    const chat = useChatStore()
    chat.threadReplyTo = message(REPLY, 2) as never
    await settle()
    await fire('ReplyBanner', 'cancel')
    expect(chat.threadReplyTo).toBeNull()
    if (how === 'AppHeader back') await fire('AppHeader', 'back')
    else await fire('MessageMenuHost', 'deleted', ROOT)
    await vi.waitFor(() => expect(router.currentRoute.value.path).toBe(`/chats/${A}`), { timeout: 5000 })
  })

  it('closing the view cancels a running recording and stops the typing signal', async () => {
    const voice = useChatVoiceStore()
    voice.state = 'locked'
    const cancel = vi.spyOn(voice, 'cancel').mockResolvedValue(undefined)
    await fire('ChatInput', 'typing')
    w.unmount()
    expect(cancel).toHaveBeenCalledTimes(1)
    expect(stopped).toEqual([`typing ${A}`])
  })
})
