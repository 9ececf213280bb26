// Turning incoming messages and reactions into unread marks, read marks, desktop notifications and
// the in-app banner.
import type { ChatContext } from './chatContext'
import { hasSeq, isSystemMessage, isThreadReply, type ChatMessage, type Reaction } from './messageModel'
import { decideMessage, mentionsUser, NotifiedIds, ReactionThrottle, reactionWorthNotice } from './notificationDecision'
import type { MessageNotice } from './teamPeers'

export function createNotifying(ctx: ChatContext, findMessage: (id: string) => ChatMessage | null) {
  const { deps } = ctx
  const notified = new NotifiedIds()
  const reactionTimes = new ReactionThrottle()

  function channelName(channelId: string): string {
    return deps.peers.channel(channelId)?.name ?? ''
  }

  function considerMessage(m: ChatMessage, channelId: string): void {
    const { peers } = deps
    if (!notified.remember(m.id)) return
    const caughtUp = peers.lastReadSeq(channelId) >= peers.latestSeq(channelId)
    if (hasSeq(m)) peers.noteMessage(channelId, m.seq)
    const userId = ctx.userId()
    const own = !!userId && m.sender_id === userId && !isSystemMessage(m)
    const mention = mentionsUser(m, userId)
    if (!own && mention) peers.noteMention(channelId)
    else if (!own && isThreadReply(m) && !isSystemMessage(m)) peers.noteInboxArrival()
    peers.noteLastMessage(channelId, m)
    const outcome = decideMessage({
      message: m,
      userId,
      engaged: deps.engaged(),
      foreground: deps.foreground(),
      viewingChannel: ctx.viewingChannelId.value === channelId,
      viewingThreadId: ctx.viewingThreadId.value,
      caughtUp,
      notifyLevel: peers.channel(channelId)?.notify_level,
      notificationsEnabled: peers.notificationsEnabled(),
    })
    if (outcome.markRead) peers.markChannelRead(channelId)
    if (!outcome.show) return
    const notice: MessageNotice = {
      channelId,
      channelName: channelName(channelId),
      senderName: typeof m.sender_name === 'string' ? m.sender_name : '',
      message: m,
      threadRootId: typeof m.thread_root_id === 'string' ? m.thread_root_id : '',
      isMention: mention,
    }
    if (outcome.show === 'desktop') peers.notifyMessage(notice)
    else peers.messageAlert(notice)
  }

  /** After a catch-up: one decision for what arrived while away, on the most telling message. */
  function notifyMissed(channelId: string, fromSeq: number): void {
    const state = ctx.channels.get(channelId)
    if (!state) return
    const missed = state.messages.filter((m) => hasSeq(m) && m.seq > fromSeq && !isSystemMessage(m))
    const last = missed[missed.length - 1]
    if (!last || last.seq! <= deps.peers.lastReadSeq(channelId)) return
    deps.peers.noteMessage(channelId, last.seq!)
    deps.peers.noteLastMessage(channelId, last)
    const userId = ctx.userId()
    const pick =
      last.sender_id === userId ? last : ([...missed].reverse().find((m) => m.sender_id !== userId && mentionsUser(m, userId)) ?? last)
    considerMessage(pick, channelId)
  }

  function workspaceNotice(p: Record<string, unknown>): void {
    const teamId = typeof p.team_id === 'string' ? p.team_id : ''
    if (!teamId || teamId === ctx.teamId()) return
    deps.peers.noteUnread(teamId)
    if (!deps.peers.notificationsEnabled()) return
    const str = (v: unknown) => (typeof v === 'string' ? v : '')
    const direct = p.channel_kind === 'direct'
    const notice: MessageNotice = {
      teamId,
      workspaceName: str(p.team_name),
      channelId: str(p.channel_id),
      channelName: direct ? str(p.sender_name) : str(p.channel_name),
      senderName: str(p.sender_name),
      message: { id: str(p.message_id), content: str(p.preview) },
      threadRootId: str(p.thread_root_id),
      isMention: p.type === 'mention',
      isDirect: direct,
    }
    if (deps.foreground()) deps.peers.messageAlert(notice)
    else deps.peers.notifyMessage(notice)
  }

  function reactionNotice(p: {
    channel_id: string
    message_id: string
    actor_id?: string
    actor_emoji?: string
    actor_name?: string
    message_author_id?: string
    thread_root_id?: string | null
    reactions?: Reaction[]
  }): void {
    const m = findMessage(p.message_id)
    const facts = {
      actorId: p.actor_id ?? '',
      actorEmoji: p.actor_emoji,
      userId: ctx.userId(),
      authorId: p.message_author_id || m?.sender_id,
      foreground: deps.foreground(),
      channelKind: deps.peers.channel(p.channel_id)?.kind,
      notifyLevel: deps.peers.channel(p.channel_id)?.notify_level,
      notificationsEnabled: deps.peers.notificationsEnabled(),
    }
    if (facts.actorEmoji && facts.actorId && facts.actorId !== facts.userId && facts.authorId === facts.userId) {
      deps.peers.noteInboxArrival()
    }
    if (!reactionWorthNotice(facts) || !reactionTimes.allow(p.message_id, facts.actorId, deps.now())) return
    const fromReactions = (p.reactions ?? []).flatMap((r) => r.users ?? []).find((u) => u.id === p.actor_id)?.name
    deps.peers.notifyReaction({
      channelId: p.channel_id,
      messageId: p.message_id,
      threadRootId: p.thread_root_id || (typeof m?.thread_root_id === 'string' ? m.thread_root_id : undefined),
      channelName: channelName(p.channel_id),
      actorName: p.actor_name || deps.peers.memberName(facts.actorId) || fromReactions || '',
      emoji: p.actor_emoji!,
      message: m ?? undefined,
    })
  }

  function forgetNotified(): void {
    notified.clear()
    reactionTimes.clear()
  }

  return { considerMessage, notifyMissed, workspaceNotice, reactionNotice, forgetNotified }
}
