// What the conversation view needs from the chat store, handed down by the screen that mounts it.
// The chat screen provides the store's own functions; without a provider nothing uploads or
// translates, and toasts go to the app's own.
import { inject, provide, type InjectionKey } from 'vue'
import { notify as showToast } from '@/components/shell/toast'
import type { Message, TranslationState } from './messageModel'

export interface ConversationContext {
  userId(): string
  /** The signed-in user's picture, for their own messages that carry none yet. */
  selfAvatarUrl(): string | null
  uploadProgress(messageId: string): number | undefined
  uploadItemProgress(messageId: string): number[] | undefined
  translationState(messageId: string): TranslationState | undefined
  requestTranslation(channelId: string, messageId: string): void
  requestTranscript(channelId: string, messageId: string): void
  toggleTranslation(messageId: string): void
  features(): { translation: boolean; transcription: boolean }
  channelIdFor(messageId: string): string
  refreshMessage(message: Message): Promise<unknown>
  /** The app's toast. */
  notify(text: string): void
}

const idle: ConversationContext = {
  userId: () => '',
  selfAvatarUrl: () => null,
  uploadProgress: () => undefined,
  uploadItemProgress: () => undefined,
  translationState: () => undefined,
  requestTranslation: () => {},
  requestTranscript: () => {},
  toggleTranslation: () => {},
  features: () => ({ translation: false, transcription: false }),
  channelIdFor: () => '',
  refreshMessage: async () => undefined,
  notify: (text) => showToast(text),
}

const key: InjectionKey<ConversationContext> = Symbol('conversation')

export function provideConversation(context: Partial<ConversationContext>): ConversationContext {
  const full = { ...idle, ...context }
  provide(key, full)
  return full
}

export function useConversation(): ConversationContext {
  return inject(key, idle)
}
