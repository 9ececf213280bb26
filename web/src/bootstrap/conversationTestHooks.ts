// Test build only: the message list mounted over a channel of the local chat service, for the
// end-to-end tests before the chat screen mounts it. The production build drops the whole block.
import { apiGet } from '@/services/api'
import { mountedRouter } from './testHooks'
import type { Message } from '@/components/conversation/messageModel'
import { conversationProbe } from './conversationProbe'

export const CONVERSATION_HOST_PATH = '/test/conversation'

export interface ConversationTestHooks {
  /** Opens the host on the named channel of the user's first team; answers the ids. */
  open(channelName: string): Promise<{ team: string; channel: string }>
  /** Opens the host over messages already in memory (oldest first), as from a hydrated cache. */
  openWith(team: string, channel: string, messages: Message[]): Promise<void>
  /** How many history pages the host asked for. */
  loads(): number
  /** How many of them have been answered and shown. */
  answers(): number
  scrollToMessage(id: string): boolean
  /** A message that did not come from the service, as from the cache or a draft. */
  append(message: Message): void
}

declare global {
  interface Window {
    halvorenTestConversation?: ConversationTestHooks
  }
}

async function route(team: string, channel: string) {
  const router = mountedRouter()
  if (!router.hasRoute('test-conversation')) {
    router.addRoute({ name: 'test-conversation', path: CONVERSATION_HOST_PATH, component: () => import('./ConversationTestHost.vue') })
  }
  await router.push({ path: CONVERSATION_HOST_PATH, query: { team, channel } })
}

if (import.meta.env.MODE === 'test') {
  window.halvorenTestConversation = {
    async open(channelName) {
      const { teams } = await apiGet<{ teams: Array<{ id: string }> }>('/teams')
      const team = teams[0].id
      const { channels } = await apiGet<{ channels: Array<{ id: string; name: string }> }>(`/teams/${team}/channels`)
      const channel = channels.find((c) => c.name === channelName)?.id
      if (!channel) throw new Error(`no channel ${channelName}`)
      conversationProbe.preloaded = null
      await route(team, channel)
      return { team, channel }
    },
    async openWith(team, channel, messages) {
      conversationProbe.preloaded = messages
      await route(team, channel)
    },
    loads: () => conversationProbe.loads,
    answers: () => conversationProbe.answers,
    append: (message) => conversationProbe.append(message),
    scrollToMessage: (id) => conversationProbe.list()?.scrollToMessage(id) ?? false,
  }
}
