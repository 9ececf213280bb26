// The chat screen's read marks: the marker wired to the chat store, the service and attention.
import { apiPost } from '@/services/api'
import { isEngaged, onAttentionChange } from '@/services/lifecycle/lifecycle'
import { messagePath } from '@/stores/chat/servicePaths'
import { useChatStore } from '@/stores/chat/chatStore'
import { readMarker } from './readMarker'

export function chatReadMarks(options: { channelId: () => string; shown: () => boolean; seen: (id: string) => boolean; tag: string }) {
  const chat = useChatStore()
  const marker = readMarker({
    messages: () => chat.messages,
    channelId: options.channelId,
    canPost: () => options.shown() && isEngaged(),
    seen: options.seen,
    userId: () => chat.userId ?? '',
    teamId: () => chat.teamId ?? '',
    post: (team, channel, message) => apiPost(`${messagePath(team, channel, message)}/read`),
    applyReceipt: (user, message, channel) => chat.applyReadReceipt(message, user, channel),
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
