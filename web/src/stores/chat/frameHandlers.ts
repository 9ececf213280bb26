// The store's handlers of the team socket's frames, one row per frame type.
import type { ServerFrame } from '@/services/socket/socketFrames'
import type { ChatContext } from './chatContext'
import { dropFrame, isText, readLiveMessage, textList } from './frameReading'
import type { ChatMessage } from './messageModel'
import type { PinEntry } from './pins'

export interface FrameTargets {
  markFailed(tempId: string): void
  workspaceNotice(p: Record<string, unknown>): void
  applyMemberUpdate(p: { user_id: string } & Record<string, unknown>): void
  /** A message deleted here stays out, whatever brings it. */
  keepOut(m: ChatMessage, channelId: string): boolean
  receiveMessage(m: ChatMessage, channelId: string): unknown
  considerMessage(m: ChatMessage, channelId: string): void
  applyReadReceipt(messageId: string, userId: string, channelId: string): void
  applyLinkPreview(url: string, preview: Record<string, unknown>, channelId: string): void
  applyCallUpdate(call: Record<string, unknown>, channelId: string): void
  applyTranslationReady(p: { message_id: string } & Record<string, unknown>): void
  applyTranscriptReady(p: { message_id: string } & Record<string, unknown>): void
  applyReactionsUpdate(messageId: string, reactions: unknown, actorId: string | undefined, actorEmoji: string | undefined, channelId: string): void
  reactionNotice(p: Record<string, unknown> & { channel_id: string; message_id: string }): void
  applyPinned(channelId: string, entries: PinEntry[]): void
  applyDeleted(messageId: string, rootId: string | null, channelId: string): void
  expireMessages(channelId: string, ids: string[], rootIds: string[], maxSeq: number): Promise<void>
  applyPlayFlag(column: 'played' | 'played_by_others', messageId: string, channelId?: string): void
}

type Payload = Record<string, unknown>
type Handler = (p: Payload, channelId: string) => void

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v)

/** Frame types that need a channel; the rest concern the team or the user. */
const TEAM_WIDE = new Set(['error', 'team_deleted', 'workspace_notification', 'member_update', 'voice_played', 'voice_heard'])

/** Frames of the team socket that other stores handle. */
const NOT_OURS = new Set([
  'call_incoming', 'call_ringing', 'call_accepted', 'call_ended', 'board_notifications_changed', 'board_membership_changed',
  'board_card_comments_changed', 'board_import_progress', 'board_changed', 'channel_membership_changed', 'activity', 'presence',
])

export function createFrameHandlers(ctx: ChatContext, t: FrameTargets) {
  const { deps } = ctx

  function playMark(field: 'played' | 'played_by_others'): Handler {
    return (p, channelId) => {
      if (!isText(p.message_id)) return dropFrame(field, 'no message id')
      t.applyPlayFlag(field, p.message_id, channelId || undefined)
    }
  }

  const table: Record<string, Handler> = {
    error: (p) => {
      if (isText(p.temp_id)) t.markFailed(p.temp_id)
    },
    team_deleted: () => {
      if (!deps.peers.isDeletingCurrentTeam()) deps.peers.leaveTeam('teamDeleted')
    },
    workspace_notification: (p) => t.workspaceNotice(p),
    member_update: (p) => {
      if (!isText(p.user_id)) return dropFrame('member_update', 'no user id')
      t.applyMemberUpdate(p as { user_id: string })
    },
    new_message: (p, channelId) => {
      const m = readLiveMessage(p)
      if (typeof m === 'string') return dropFrame('new_message', m)
      if (t.keepOut(m, channelId)) return
      t.receiveMessage(m, channelId)
      t.considerMessage(m, channelId)
    },
    read_receipt: (p, channelId) => {
      if (!isText(p.message_id) || !isText(p.user_id)) return dropFrame('read_receipt', 'no message or user')
      t.applyReadReceipt(p.message_id, p.user_id, channelId)
      deps.peers.noteLastMessageRead(channelId, p.user_id, p.message_id)
    },
    voice_played: playMark('played'),
    voice_heard: playMark('played_by_others'),
    link_preview: (p, channelId) => {
      if (!isText(p.url) || !isObject(p.preview)) return dropFrame('link_preview', 'no url or preview')
      t.applyLinkPreview(p.url, p.preview, channelId)
    },
    call_updated: (p, channelId) => {
      if (!isObject(p.call) || !isText(p.call.id)) return dropFrame('call_updated', 'no call')
      t.applyCallUpdate(p.call, channelId)
    },
    translation_ready: (p) => {
      if (!isText(p.message_id)) return dropFrame('translation_ready', 'no message id')
      t.applyTranslationReady(p as { message_id: string })
    },
    transcript_ready: (p) => {
      if (!isText(p.message_id)) return dropFrame('transcript_ready', 'no message id')
      t.applyTranscriptReady(p as { message_id: string })
    },
    message_reactions: (p, channelId) => {
      if (!isText(p.message_id) || !Array.isArray(p.reactions)) return dropFrame('message_reactions', 'no message or reactions')
      const actor = isText(p.actor_id) ? p.actor_id : undefined
      const emoji = isText(p.actor_emoji) ? p.actor_emoji : undefined
      t.applyReactionsUpdate(p.message_id, p.reactions, actor, emoji, channelId)
      t.reactionNotice({ ...p, channel_id: channelId, message_id: p.message_id })
    },
    message_pinned: (p, channelId) => {
      const entries = (Array.isArray(p.pinned) ? p.pinned : []).filter(
        (e): e is PinEntry => isObject(e) && isText(e.message_id),
      )
      t.applyPinned(channelId, entries)
    },
    message_deleted: (p, channelId) => {
      if (!isText(p.message_id)) return dropFrame('message_deleted', 'no message id')
      t.applyDeleted(p.message_id, isText(p.thread_root_id) ? p.thread_root_id : null, channelId)
    },
    messages_expired: (p, channelId) => {
      const maxSeq = typeof p.max_seq === 'number' && Number.isFinite(p.max_seq) ? p.max_seq : -1
      void t.expireMessages(channelId, textList(p.message_ids), textList(p.thread_root_ids), maxSeq)
    },
  }

  function handle(frame: ServerFrame): void {
    const handler = table[frame.type]
    if (!handler) {
      if (!NOT_OURS.has(frame.type)) dropFrame(String(frame.type), 'unknown type')
      return
    }
    const p = isObject(frame.payload) ? frame.payload : {}
    const channelId = isText(p.channel_id) ? p.channel_id : ''
    if (!TEAM_WIDE.has(frame.type)) {
      if (!channelId) return dropFrame(frame.type, 'no channel')
      if ((isText(p.team_id) && p.team_id !== ctx.teamId()) || deps.peers.isForeignChannel(channelId)) {
        return dropFrame(frame.type, 'channel of another team')
      }
    }
    handler(p, channelId)
  }

  function subscribe(): () => void {
    return deps.socket.onSocketMessage(handle)
  }

  return { handle, subscribe }
}
