// The conversation view's seam onto the chat store. Both conversation screens provide this same
// one, so every bubble they draw sees upload progress, translations and transcripts, and refreshes
// expired links through the store.
import { provideConversation, type ConversationContext } from '@/components/conversation/conversationContext'
import { notify } from '@/components/shell/toast'
import { useAuthStore } from '@/stores/auth'
import { useChatStore } from '@/stores/chat/chatStore'

export function provideChatConversation(): ConversationContext {
  const chat = useChatStore()
  const auth = useAuthStore()
  return provideConversation({
    userId: () => chat.userId ?? '',
    selfAvatarUrl: () => auth.user?.avatar_url ?? null,
    uploadProgress: (id) => chat.uploadProgress[id],
    uploadItemProgress: (id) => chat.uploadItemProgress[id],
    translationState: (id) => chat.translationState[id],
    requestTranslation: (channelId, messageId) => void chat.requestTranslation(channelId, messageId),
    requestTranscript: (channelId, messageId) => void chat.requestTranscript(channelId, messageId),
    toggleTranslation: (id) => chat.toggleTranslation(id),
    features: () => ({ translation: chat.config.features.translation, transcription: chat.config.features.transcription }),
    channelIdFor: (id) => chat.channelIdFor(id),
    refreshMessage: (message) => chat.refreshMessage(message.id),
    notify: (text) => notify(text),
  })
}
