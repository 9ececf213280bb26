// Titles, bodies and click targets of message and reaction notifications; the in-app banner shows
// the same texts.
import { previewText } from '@/utils/text/messagePreview'
import type { Translate } from '@/utils/text/translate'
import type { MessageNotice, NotificationTarget, ReactionNotice } from './notificationTypes'

export function messageNotificationTitle(notice: MessageNotice, t: Translate): string {
  const channel = notice.channelName.trim()
  const workspace = (notice.workspaceName ?? '').trim()
  if (notice.teamId && workspace) {
    return t('notifications.workspaceTitle', { channel: channel || t('notifications.newMessage'), workspace })
  }
  return channel || t('notifications.newMessage')
}

export function messageNotificationBody(notice: MessageNotice, t: Translate): string {
  const preview = previewText(notice.message, t)
  const sender = notice.senderName.trim()
  if (!sender) return preview
  if (notice.isMention) return t('notifications.mentionLine', { sender, preview })
  if (notice.threadRootId) return t('notifications.threadReplyLine', { sender, preview })
  return t('notifications.messageLine', { sender, preview })
}

export function reactionNotificationTitle(notice: ReactionNotice, t: Translate): string {
  return notice.channelName.trim() || t('notifications.newReaction')
}

export function reactionNotificationBody(notice: ReactionNotice, t: Translate): string {
  const actor = notice.actorName.trim() || t('notifications.someone')
  if (notice.message) {
    return t('notifications.reactionLine', { actor, emoji: notice.emoji, preview: previewText(notice.message, t) })
  }
  return t('notifications.reactionLineNoPreview', { actor, emoji: notice.emoji })
}

function withoutEmpty(target: Record<string, string | boolean | undefined>): NotificationTarget {
  const kept: Record<string, string | boolean> = {}
  for (const [key, value] of Object.entries(target)) {
    if (value !== undefined && value !== '') kept[key] = value
  }
  return kept as NotificationTarget
}

export function messageTarget(notice: MessageNotice): NotificationTarget {
  const base = { channelId: notice.channelId, messageId: notice.message.id, threadRootId: notice.threadRootId || undefined }
  if (!notice.teamId) return withoutEmpty(base)
  return withoutEmpty({ teamId: notice.teamId, isDirect: !!notice.isDirect, ...base })
}

export function reactionTarget(notice: ReactionNotice): NotificationTarget {
  return withoutEmpty({ channelId: notice.channelId, messageId: notice.messageId, threadRootId: notice.threadRootId })
}
