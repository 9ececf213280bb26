// Whether an incoming message marks its channel read, raises a desktop notification, shows the
// in-app banner, or nothing; and the memory that keeps one message or reaction from notifying twice.
import { mentionsViewer } from '@/utils/text/peopleFormat'
import { isSystemMessage, isThreadReply, type ChatMessage } from './messageModel'

export const NOTIFIED_IDS_KEPT = 500
export const REACTION_NOTICE_GAP_MS = 300_000

export type NotifyLevel = 'all' | 'mentions' | 'none'

export interface MessageFacts {
  message: ChatMessage
  userId: string
  /** Visible, focused and recently used: what marks a channel read. */
  engaged: boolean
  /** Visible and focused; otherwise the desktop notifies instead of the banner. */
  foreground: boolean
  viewingChannel: boolean
  viewingThreadId: string
  /** The channel had nothing unread before this message. */
  caughtUp: boolean
  notifyLevel: NotifyLevel | string | undefined
  notificationsEnabled: boolean
}

export interface MessageOutcome {
  markRead: boolean
  show: 'desktop' | 'banner' | null
}

export function mentionsUser(m: ChatMessage, userId: string): boolean {
  return mentionsViewer(m.mentions, userId)
}

export function decideMessage(f: MessageFacts): MessageOutcome {
  const m = f.message
  const system = isSystemMessage(m)
  // A system message names the member who caused it as its sender; it is never the user's own.
  const own = !system && !!f.userId && m.sender_id === f.userId
  const reply = isThreadReply(m)
  // A reply shown in the open thread is read there; the channel's single read position may only
  // follow it when nothing older in the channel is still unread.
  const inViewedThread = reply && !!f.viewingThreadId && m.thread_root_id === f.viewingThreadId
  const markRead = own || (f.engaged && (f.viewingChannel || (inViewedThread && f.caughtUp)))
  if (markRead && (own || !reply)) return { markRead, show: null }
  if (system) return { markRead, show: null }
  if (f.foreground && inViewedThread) return { markRead, show: null }
  const level = f.notifyLevel || 'all'
  if (level === 'none' || (level === 'mentions' && !mentionsUser(m, f.userId)) || !f.notificationsEnabled) {
    return { markRead, show: null }
  }
  return { markRead, show: f.foreground ? 'banner' : 'desktop' }
}

/** Message ids already considered; the oldest leave first, so a long session never forgets them all at once. */
export class NotifiedIds {
  private readonly ids = new Set<string>()
  constructor(private readonly limit = NOTIFIED_IDS_KEPT) {}

  /** Remembers the id; answers false when it was already there. */
  remember(id: string): boolean {
    if (this.ids.has(id)) return false
    if (this.ids.size >= this.limit) this.ids.delete(this.ids.values().next().value as string)
    this.ids.add(id)
    return true
  }

  clear(): void {
    this.ids.clear()
  }
}

/** At most one reaction notice per message and reacting person in five minutes. */
export class ReactionThrottle {
  private readonly last = new Map<string, number>()

  allow(messageId: string, actorId: string, now: number): boolean {
    for (const [key, at] of this.last) if (now - at > REACTION_NOTICE_GAP_MS) this.last.delete(key)
    const key = `${messageId}\u0000${actorId}`
    if (this.last.has(key)) return false
    this.last.set(key, now)
    return true
  }

  clear(): void {
    this.last.clear()
  }
}

export interface ReactionFacts {
  actorId: string
  actorEmoji: string | undefined
  userId: string
  authorId: string | undefined
  foreground: boolean
  channelKind: string | undefined
  notifyLevel: string | undefined
  notificationsEnabled: boolean
}

export function reactionWorthNotice(f: ReactionFacts): boolean {
  if (!f.actorEmoji || !f.userId || f.actorId === f.userId || f.foreground) return false
  if (f.authorId !== f.userId) return false
  if (f.channelKind === 'announcement' || (f.notifyLevel || 'all') !== 'all') return false
  return f.notificationsEnabled
}
