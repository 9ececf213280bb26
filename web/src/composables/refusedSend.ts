// A text the service refused goes back into an empty composer, so the user can change it and send
// again; the refused copy leaves the list. While the user already writes something new, the failed
// message stays in the list with its Retry.
import { watch } from 'vue'
import type { ChatMessage } from '@/stores/chat/messageModel'

export interface RefusedSendOptions {
  find(id: string): ChatMessage | null
  discard(id: string): void
  /** The draft of the conversation the message was sent in, which may no longer be the open one. */
  draftOf(sent: ChatMessage): { value: string }
  notify(): void
}

export function refusedSend(options: RefusedSendOptions) {
  return function follow(sent: ChatMessage | null): void {
    if (!sent) return
    const { id, content } = sent
    let settled = false
    const stop = watch(
      () => options.find(id)?.status,
      (status) => {
        if (status === 'pending' || settled) return
        settled = true
        queueMicrotask(() => stop())
        if (status !== 'failed') return
        options.notify()
        const draft = options.draftOf(sent)
        if (/\S/.test(draft.value)) return
        draft.value = content ?? ''
        options.discard(id)
      },
      { immediate: true, flush: 'sync' },
    )
  }
}
