// The thread view's read marks: the chat screen's marker over the thread's replies, so marks go
// out only for replies that were on screen, a few at a time, and stop when the service refuses.
import { apiPost } from '@/services/api'
import { isEngaged, onAttentionChange } from '@/services/lifecycle/lifecycle'
import { readMarker, type MarkableMessage } from '@/composables/readMarker'
import { messagePath } from '@/stores/chat/servicePaths'
import { useChatStore } from '@/stores/chat/chatStore'

export function threadReadMarks(options: {
  replies: () => readonly MarkableMessage[]
  channelId: () => string
  seen: (id: string) => boolean
}) {
  const chat = useChatStore()
  const marker = readMarker({
    messages: options.replies,
    channelId: options.channelId,
    canPost: isEngaged,
    seen: options.seen,
    userId: () => chat.userId ?? '',
    teamId: () => chat.teamId ?? '',
    post: (team, channel, message) => apiPost(`${messagePath(team, channel, message)}/read`),
    applyReceipt: (user, message, channel) => chat.applyReadReceipt(message, user, channel),
    tag: '[thread]',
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
