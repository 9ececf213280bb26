// The chat screen's wiring: mounted with its stores, each event its children emit is fired and its
// effect seen in the stores, the router or the other children.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { ref } from 'vue'
import type { Router } from 'vue-router'
import { enableAutoUnmount, type VueWrapper } from '@vue/test-utils'
import { childStubs, fireFrom, mountScreen, recorded, screenRouter, settle, signedInScreen } from '@/screens/testing/screenHarness'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'
import { useDraftsStore } from '@/stores/drafts'
import { plugTeamPeers, teamPeers } from '@/stores/chat/teamPeers'
import { freshStore } from '@/stores/chat/testing/chatHarness'
import { useChatVoiceStore } from '@/stores/chatVoice'
import { channel, ME } from '@/stores/testing/teamStoreFixture'
import ChatView from './ChatView.vue'

vi.mock('@/stores/activitySignals', async (original) => (await import('@/screens/testing/screenHarness')).recordingSignals(await original()))
vi.mock('@/services/download/saveToDevice', async () => (await import('@/screens/testing/screenHarness')).recordingSave())
const { typing, stopped, saved } = recorded

enableAutoUnmount(afterEach)

const A = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const B = '1f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'
const M = '3f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

// Children stand in by name; each keeps what the screen passes and answers what it asks.
const list = { scrollToMessage: vi.fn(() => true), restoreRemembered: vi.fn(() => false), stickToBottom: vi.fn(), scrollToBottomIfWasNear: vi.fn() }
const menu = { open: vi.fn(), openThread: vi.fn(), openReactions: vi.fn(), showReaders: vi.fn(), close: vi.fn() }
const composer = { focus: vi.fn() }
const stubs = childStubs(
  ['ChatHeader', 'ChatHeaderMenu', 'PinnedMessagesBar', 'PinnedMessagesSheet', 'AttachmentFlow', 'MediaViewerLayer', 'AudioPlayerBar', 'ComposerRecordButton', 'ComposerRecordingOverlay', 'ReplyBanner', 'DropOverlay', 'AlertDialog', 'ChannelNotice', 'ChannelMessages', 'ChatInput', 'MessageMenuHost'],
  { ChannelMessages: list, ChatInput: composer, MessageMenuHost: menu },
)

let router: Router
let w: VueWrapper
const shown = ref(true)

beforeEach(async () => {
  await signedInScreen()
  plugTeamPeers({ userId: () => ME })
  freshStore({ teamStores: teamPeers })
  const channels = useChannelsStore()
  channels.channels = [channel(A), channel(B)]
  channels.ready = true
  channels.directsReady = true
  channels.activeChannelId = A
  router = await screenRouter(`/chats/${A}`)
  shown.value = true
  for (const fn of [...Object.values(list), ...Object.values(menu), ...Object.values(composer)]) fn.mockClear()
  vi.spyOn(console, 'warn').mockImplementation(() => undefined)
  vi.spyOn(console, 'info').mockImplementation(() => undefined)
  // Kept alive, as the shell keeps it: leaving is a deactivation.
  w = mountScreen(ChatView, router, stubs, shown)
  await settle()
})
afterEach(() => vi.restoreAllMocks())

const child = (name: string) => w.findComponent({ name })
const fire = (name: string, event: string, ...args: unknown[]) => fireFrom(w, name, event, ...args)
// The composer stub takes the draft key as a plain attribute.
const composerDraftKey = () => String(child('ChatInput').vm.$attrs['draft-key'] ?? '')

describe('the chat screen hands its children\'s events on', () => {
  it.each([
    ['load-more', [], 'loadHistory', [A]],
    ['retry-load', [], 'loadHistory', [A]],
    ['load-gap', [true], 'loadGap', [A, { retry: true }]],
    ['cancel-upload', [M], 'cancelUpload', [M]],
    ['react', [{ id: M, emoji: '👍' }], 'setReaction', [M, '👍']],
    ['retry', [M], 'retry', [M]],
  ] as const)('list "%s" → the chat store\'s %s', async (event, args, action, called) => {
    const chat = useChatStore()
    const spy = vi.spyOn(chat, action as 'loadHistory').mockImplementation((async () => undefined) as never)
    await fire('ChannelMessages', event, ...args)
    expect(spy).toHaveBeenCalledWith(...called)
  })

  it.each([
    ['open-thread', [M], menu.openThread, [M]],
    ['show-menu', [{ id: M }], menu.open, [{ id: M }]],
    ['show-reaction-users', [{ id: M }], menu.openReactions, [{ id: M }]],
    ['scroll-to-message', [M], list.scrollToMessage, [M]],
  ] as const)('list "%s" reaches the menu or the list', async (event, args, target, called) => {
    await fire('ChannelMessages', event, ...args)
    expect(target).toHaveBeenCalledWith(...called)
  })

  it('list "show-readers" opens the readers view; "save-file" saves; "show-image" opens the viewer', async () => {
    await fire('ChannelMessages', 'show-readers', M)
    expect(menu.showReaders).toHaveBeenCalledWith(M, expect.anything())
    await fire('ChannelMessages', 'save-file', { url: 'https://files.test/a.pdf', name: 'a.pdf', mimeType: 'application/pdf' })
    expect(saved).toEqual(['https://files.test/a.pdf'])
    await fire('ChannelMessages', 'show-image', 'https://files.test/p.jpg')
    expect(child('MediaViewerLayer').props('preview').mediaIndex.value).toBe(0)
  })

  it('composer: send goes to the store, typing to the signals, resize keeps the list at its end', async () => {
    const chat = useChatStore()
    const send = vi.spyOn(chat, 'sendText').mockResolvedValue(null)
    await fire('ChatInput', 'send', { content: 'hello', mentions: [] })
    expect(send).toHaveBeenCalledWith('hello', [])
    await fire('ChatInput', 'typing')
    await fire('ChatInput', 'typing-stop')
    expect([typing, stopped]).toEqual([[A], [`typing ${A}`]])
    await fire('ChatInput', 'resize')
    expect(list.scrollToBottomIfWasNear).toHaveBeenCalled()
  })

  it('a draft stays with its channel: switching shows the other channel\'s own text', async () => {
    const drafts = useDraftsStore()
    const shownDraft = () => drafts.read(composerDraftKey())
    drafts.write(composerDraftKey(), 'for A')
    useChannelsStore().activeChannelId = B
    await settle()
    expect(shownDraft()).toBe('')
    drafts.write(composerDraftKey(), 'for B')
    useChannelsStore().activeChannelId = A
    await settle()
    expect(shownDraft()).toBe('for A')
  })

  it('the pinned bar and sheet jump, browse and unpin; the header opens its menu; a reply is cancelled', async () => {
    await fire('PinnedMessagesBar', 'browse')
    expect(child('PinnedMessagesSheet').props('modelValue')).toBe(true)
    const chat = useChatStore()
    const pin = vi.spyOn(chat, 'setPinned').mockResolvedValue(undefined as never)
    await fire('PinnedMessagesSheet', 'unpin', M)
    expect(pin).toHaveBeenCalledWith(M, false)
    const reveal = vi.spyOn(chat, 'revealMessage').mockResolvedValue('found')
    await fire('PinnedMessagesSheet', 'jump', M)
    expect(child('PinnedMessagesSheet').props('modelValue')).toBe(false)
    expect(reveal).toHaveBeenCalledWith(M, expect.objectContaining({ channelId: A }))
    await fire('ChatHeader', 'menu', document.body)
    expect(child('ChatHeaderMenu').props('modelValue')).toBe(true)
    chat.replyTo = { id: M, sender_id: 'u2', content: 'quoted', created_at: '2026-01-01T00:00:00Z' } as never
    await settle()
    await fire('ReplyBanner', 'cancel')
    expect(chat.replyTo).toBeNull()
    await fire('MessageMenuHost', 'replied')
    expect(composer.focus).toHaveBeenCalled()
  })

  it('leaving the screen cancels a running recording; coming back keeps the screen', async () => {
    const voice = useChatVoiceStore()
    voice.state = 'locked'
    const cancel = vi.spyOn(voice, 'cancel').mockResolvedValue(undefined)
    shown.value = false
    await settle()
    expect(cancel).toHaveBeenCalledTimes(1)
    shown.value = true
    await settle()
    expect(child('ChannelMessages').exists()).toBe(true)
  })
})
