// The preview line under a conversation's name.
import type { LastMessage } from '@/stores/channelRecords'
import { previewText } from '@/utils/text/messagePreview'
import { isSystemMessage, systemMessageText } from '@/utils/text/systemMessages'
import type { Translate } from '@/utils/text/translate'

type Last = Partial<LastMessage> | null | undefined

export function lastMessagePreview(last: Last, selfId: string, t: Translate, locale: string): string {
  if (!last) return t('home.noMessages')
  if (isSystemMessage(last as never)) return systemMessageText(last as never, t, selfId, locale)
  const preview = previewText(last, t)
  const sender = selfId && last.sender_id === selfId ? t('home.you') : (last.sender_name ?? '')
  return sender ? t('home.previewLine', { sender, preview }) : preview
}

/** The sent/read tick shows only on the user's own ordinary message. */
export function previewTickState(last: Last, selfId: string): 'read' | 'sent' | null {
  if (!last?.id || last.kind !== 'user' || !selfId || last.sender_id !== selfId) return null
  return last.is_read ? 'read' : 'sent'
}
