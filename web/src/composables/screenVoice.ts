// Voice notes on a conversation screen: the list's shared player, the store's failures as toasts,
// a back action that cancels a running recording, the retry of a failed send, and leaving.
import { onScopeDispose } from 'vue'
import { useI18n } from 'vue-i18n'
import { notify } from '@/components/shell/toast'
import { useConditionalBack } from '@/router/backComposables'
import { useChatStore } from '@/stores/chat/chatStore'
import type { ChatMessage } from '@/stores/chat/messageModel'
import { useChatVoiceStore } from '@/stores/chatVoice'
import { provideVoicePlayback } from './voicePlayback'
import { voiceErrorToasts } from './voiceErrorToasts'

export function useScreenVoice(messages: () => readonly ChatMessage[]) {
  const chat = useChatStore()
  const voice = useChatVoiceStore()
  const { t } = useI18n()
  const playback = provideVoicePlayback({
    messages,
    userId: () => chat.userId,
    markPlayed: (id) => void chat.markVoicePlayed(id),
  })
  onScopeDispose(voiceErrorToasts(() => voice.lastError, (text) => notify(text, 'error'), (key) => t(key)))
  useConditionalBack(() => voice.isRecording, () => void voice.cancel())

  /** A failed voice note sends its kept recording again; any other failed message goes to the chat store. */
  function retry(id: string): void {
    if (voice.hasFailedRecording(id)) void voice.retryUpload(id)
    else chat.retry(id)
  }

  /** Leaving the screen: a running recording is thrown away rather than sent somewhere unseen, and
   * the note playing stops with the player bar that controlled it. */
  function leave(): void {
    if (voice.isRecording) void voice.cancel()
    playback.stop()
  }

  return { voice, playback, retry, leave }
}
