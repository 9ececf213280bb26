// Test build only: what the conversation test host shares with its hooks.
import type { Message } from '@/components/conversation/messageModel'

export interface ConversationListHandle {
  scrollToMessage(id: string): boolean
  scrollToBottom(options?: { smooth?: boolean }): void
}

export const conversationProbe: {
  loads: number
  answers: number
  list: () => ConversationListHandle | null
  append: (message: Message) => void
  /** Messages already in memory, as the cache would hand them over; the host then loads nothing. */
  preloaded: Message[] | null
} = {
  loads: 0,
  answers: 0,
  list: () => null,
  append: () => {},
  preloaded: null,
}
