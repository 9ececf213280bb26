// Pictures, files and voice notes of a thread: the viewer over the root and the replies, the
// attachment sheets and the recorder sending into this thread, and the retry of a failed send.
import { onScopeDispose } from 'vue'
import type { Message } from '@/components/conversation/messageModel'
import { appAttachmentSender } from '@/composables/attachmentSenderDeps'
import { composerIdle } from '@/composables/composerIdle'
import { mediaViewerList } from '@/composables/mediaViewerList'
import { useScreenVoice } from '@/composables/screenVoice'
import { useChatStore } from '@/stores/chat/chatStore'
import type { ChatMessage } from '@/stores/chat/messageModel'

type Translate = (key: string, params: Record<string, unknown>, plural: number) => string

export function useThreadMedia(options: { rootId: () => string; messages: () => readonly Message[]; t: Translate }) {
  const chat = useChatStore()
  const viewer = mediaViewerList({ messages: options.messages, refreshMessage: (id) => chat.refreshMessage(id) })
  const voice = useScreenVoice(() => options.messages() as readonly ChatMessage[])
  const attachments = appAttachmentSender(options.t, () => options.rootId() || null)

  /** A failed voice note resends its recording; anything else goes back through the attachment sender. */
  function retry(id: string): void {
    if (voice.voice.hasFailedRecording(id)) voice.retry(id)
    else void attachments.onRetry(id)
  }

  /** Files are dropped only while no sheet holds chosen files and no voice note is being recorded. */
  const idle = () => composerIdle({ voice: voice.voice, attachments })

  onScopeDispose(voice.leave)

  return { viewer, voice, attachments, retry, idle }
}
