// What the chat screen does with the message actions of its list and pinned bar: reactions, pins
// and the delete flow, each through the chat store, each failure told by a toast.
import { reactive } from 'vue'
import { useI18n } from 'vue-i18n'
import { notify } from '@/components/shell/toast'
import { errorMessage, isNetworkError } from '@/services/api'
import { isNetworkOnline } from '@/services/lifecycle/networkStatus'
import { useChannelsStore } from '@/stores/channels'
import { useChatStore } from '@/stores/chat/chatStore'

export function chatActions() {
  const chat = useChatStore()
  const channels = useChannelsStore()
  const { t } = useI18n()
  const deleting = reactive({ open: false, busy: false, messageId: '' })

  const failure = (error: unknown, fallback: string) =>
    isNetworkError(error) ? t('errors.offline') : errorMessage(error) || t(fallback)

  async function react(payload: { id: string; emoji: string }): Promise<void> {
    try {
      await chat.setReaction(payload.id, payload.emoji)
    } catch (error) {
      console.warn('[chat] reaction failed', error)
      notify(t('chat.reactionFailed'), 'error')
    }
  }

  async function setPinned(id: string, pinned: boolean): Promise<void> {
    try {
      await chat.setPinned(id, pinned)
    } catch (error) {
      console.warn('[chat] pin failed', error)
      notify(isNetworkError(error) ? t('errors.offline') : t('chat.pinFailed'), 'error')
    }
  }

  const togglePin = (id: string) => setPinned(id, !chat.findMessage(id)?.pinned_at)

  function askDelete(id: string): void {
    const m = chat.findMessage(id)
    if (!m || !chat.canStillDelete(m)) {
      const minutes = Math.round(chat.config.deleteWindowSecs / 60)
      notify(t('chat.deleteTooOld', { count: minutes }, minutes), 'error')
      return
    }
    Object.assign(deleting, { open: true, busy: false, messageId: id })
  }

  async function confirmDelete(): Promise<void> {
    const id = deleting.messageId
    if (!id || deleting.busy) return
    deleting.busy = true
    try {
      await chat.deleteMessage(id)
    } catch (error) {
      notify(failure(error, 'chat.deleteFailed'), 'error')
    } finally {
      Object.assign(deleting, { open: false, busy: false, messageId: '' })
    }
  }

  function cancelDelete(): void {
    deleting.messageId = ''
  }

  /** A draft direct message becomes a real one before anything is sent into it; answers whether to go on. */
  async function materializeDraft(): Promise<boolean> {
    if (!channels.isDraftDirect) return true
    try {
      return !!(await channels.ensureActiveChannel())
    } catch (error) {
      console.warn('[chat] could not open the conversation', error)
      notify(isNetworkError(error) ? t('errors.offline') : t('dm.openFailed'), 'error')
      return false
    }
  }

  /** The chat store could not create the drafted conversation for a text. */
  function draftFailed(): void {
    notify(isNetworkOnline() ? t('dm.openFailed') : t('errors.offline'), 'error')
  }

  return { materializeDraft, draftFailed, react, togglePin, setPinned, deleting, askDelete, confirmDelete, cancelDelete }
}
