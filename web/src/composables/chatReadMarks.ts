// A screen's read marks: the marker over the chat store's `markRead`, swept again when attention
// returns. The chat screen and the thread view each make one.
import { isEngaged, onAttentionChange } from '@/services/lifecycle/lifecycle'
import { useChatStore } from '@/stores/chat/chatStore'
import { readMarker, type MarkableMessage } from './readMarker'

export interface ScreenReadMarksOptions {
  messages: () => readonly MarkableMessage[]
  channelId: () => string
  /** The screen is the one shown. */
  shown: () => boolean
  /** The row was inside the list's visible box. */
  seen: (id: string) => boolean
  tag: string
}

export function screenReadMarks(options: ScreenReadMarksOptions) {
  const chat = useChatStore()
  const marker = readMarker({
    messages: options.messages,
    channelId: options.channelId,
    canPost: () => options.shown() && isEngaged(),
    seen: options.seen,
    userId: () => chat.userId ?? '',
    teamId: () => chat.teamId ?? '',
    mark: (message, channel) => chat.markRead(message, channel),
    marked: (message) => chat.wasMarked(message),
    tag: options.tag,
  })
  let unsubscribe: (() => void) | null = null
  return {
    ...marker,
    start() {
      marker.start()
      unsubscribe?.()
      unsubscribe = onAttentionChange((attentive) => {
        if (attentive) marker.sweep()
      })
    },
    stop() {
      marker.stop()
      unsubscribe?.()
      unsubscribe = null
    },
  }
}

/** The chat screen's marks: the active channel's messages. */
export function chatReadMarks(options: Omit<ScreenReadMarksOptions, 'messages'>) {
  const chat = useChatStore()
  return screenReadMarks({ ...options, messages: () => chat.messages })
}
