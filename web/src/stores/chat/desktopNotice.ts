// Hands a notice to the program's desktop notifications through the bridge. The wording is kept
// plain here; a failure is logged, never thrown into the frame handler.
import { invoke, isDesktop } from '@/services/platform/bridge'
import type { MessageNotice, ReactionNotice } from './teamPeers'

function send(title: string, body: string, target: Record<string, unknown>): void {
  if (!isDesktop()) return
  invoke('notify_message', { title, body, target, silent: false }).catch((error) =>
    console.warn('[chat] desktop notification failed', String(error)),
  )
}

/** The target keys of a notification; a key without a value is left out. */
function compact(target: Record<string, unknown>): Record<string, unknown> {
  return Object.fromEntries(Object.entries(target).filter(([, v]) => v !== undefined && v !== null && v !== ''))
}

export function notifyMessageOnDesktop(n: MessageNotice): void {
  const place = n.workspaceName ? `${n.channelName} · ${n.workspaceName}` : n.channelName
  const content = typeof n.message.content === 'string' ? n.message.content : ''
  send(place || n.senderName, n.senderName && place ? `${n.senderName}: ${content}` : content, compact({
    teamId: n.teamId,
    isDirect: n.teamId ? !!n.isDirect : undefined,
    channelId: n.channelId,
    messageId: n.message.id,
    threadRootId: n.threadRootId,
  }))
}

export function notifyReactionOnDesktop(n: ReactionNotice): void {
  send(n.channelName || n.actorName, `${n.actorName} ${n.emoji}`, compact({
    channelId: n.channelId,
    messageId: n.messageId,
    threadRootId: n.threadRootId,
  }))
}
