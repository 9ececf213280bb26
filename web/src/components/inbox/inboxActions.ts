// Opening inbox items and marking them read.
import type { Ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { useRouter } from 'vue-router'
import { toast } from '@/components/shell/toast'
import { boardCardRoute, targetRoute } from '@/router/addresses'
import { isNetworkError, parseErrorBody } from '@/services/api/apiErrors'
import { useBoardNotificationsStore } from '@/stores/boardNotifications'
import { useChannelsStore } from '@/stores/channels'
import type { BoardNotification, InboxItem } from '@/stores/feedRecords'
import { useInboxStore } from '@/stores/inbox'
import { useUnreadStore } from '@/stores/unread'
import type { FeedKind } from './inboxMerge'

/** Where an inbox item opens: a message inside a thread (a reply, or a mention or reaction on one)
 * opens that thread at the message; anything else opens its conversation at the message. */
export function inboxItemRoute(item: InboxItem, direct: boolean) {
  const root = typeof item.thread_root_id === 'string' ? item.thread_root_id : ''
  return root && root !== item.message_id
    ? targetRoute({ channelId: item.channel_id, messageId: item.message_id, threadRootId: root })
    : targetRoute({ channelId: item.channel_id, messageId: item.message_id, isDirect: direct })
}

export function inboxActions(shown: Ref<readonly FeedKind[]>) {
  const { t } = useI18n()
  const router = useRouter()
  const inbox = useInboxStore()
  const boards = useBoardNotificationsStore()
  const channels = useChannelsStore()
  const unread = useUnreadStore()

  async function openChat(item: InboxItem) {
    // A reaction is new to the service until its channel is read after it, even a channel read before.
    if (item.kind === 'reaction' && item.is_unread) unread.resendReadMark(item.channel_id)
    void inbox.markChannelRead(item.channel_id)
    inbox.noteOpened(item.cursor_id)
    await router.push(inboxItemRoute(item, channels.byId(item.channel_id)?.kind === 'direct'))
  }

  async function openBoard(item: BoardNotification) {
    boards.markRead(item.id).catch(() => undefined)
    const board = typeof item.board_id === 'string' ? item.board_id : ''
    if (!board) return
    await router.push(boardCardRoute(board, item.card_id, typeof item.comment_id === 'string' ? item.comment_id : null))
  }

  async function markAllRead() {
    if (shown.value.includes('chat')) {
      const ids = new Set(inbox.items.filter((i) => i.is_unread).map((i) => i.channel_id))
      for (const id of ids) {
        unread.markChannelRead(id)
        void inbox.markChannelRead(id)
      }
    }
    if (shown.value.includes('board') && boards.unreadCount > 0) {
      try {
        await boards.markAllRead()
      } catch (error) {
        toast.notify(isNetworkError(error) ? t('errors.offline') : parseErrorBody(error)?.error || t('errors.offline'), 'error')
      }
    }
  }

  return { openChat, openBoard, markAllRead }
}
