// Changes the service announces about messages already held: reads, link previews, call logs,
// renewed signed addresses, and what a member change does to the messages shown.
import { renameInMessage } from '@/services/cache/renameRule'
import type { ChatContext } from './chatContext'
import type { ChatMessage } from './messageModel'
import { copiesIn } from './removal'
import { messagePath } from './servicePaths'

export function createLiveUpdates(ctx: ChatContext, channelIdFor: (id: string) => string) {
  const { deps } = ctx
  const refreshing = new Set<string>()

  function statesOf(channelId?: string | null): Array<[string, NonNullable<ReturnType<typeof ctx.channels.get>>]> {
    if (!channelId) return [...ctx.channels]
    const state = ctx.channels.get(channelId)
    return state ? [[channelId, state]] : []
  }

  function eachMessage(channelId: string | null | undefined, visit: (m: ChatMessage, channel: string) => boolean): void {
    for (const [id, state] of statesOf(channelId)) {
      const seen = new Set<ChatMessage>()
      const lists = [state.messages, state.pinned, ...Object.values(state.threads).map((t) => (t.root ? [t.root, ...t.replies] : t.replies))]
      for (const list of lists) {
        for (const m of list) {
          if (seen.has(m)) continue
          seen.add(m)
          if (visit(m, id)) ctx.writeThrough(id, m)
        }
      }
    }
  }

  function applyReadReceipt(messageId: string, userId: string, channelId?: string): void {
    for (const [id, state] of statesOf(channelId)) {
      for (const m of copiesIn(state, messageId)) {
        const readers = Array.isArray(m.read_by) ? m.read_by : (m.read_by = [])
        if (readers.includes(userId)) continue
        readers.push(userId)
        ctx.writeThrough(id, m)
      }
    }
  }

  function applyLinkPreview(url: string, preview: Record<string, unknown>, channelId: string): void {
    eachMessage(channelId, (m) => {
      if (m.link_url !== url) return false
      m.link_preview = preview
      return true
    })
  }

  function applyCallUpdate(call: { id?: unknown } & Record<string, unknown>, channelId: string): void {
    if (typeof call?.id !== 'string') return
    eachMessage(channelId, (m) => {
      if (m.call?.id !== call.id) return false
      m.call = { ...call, id: call.id as string }
      return true
    })
    deps.peers.noteCallUpdate(channelId, call)
  }

  async function refreshMessage(messageId: string): Promise<void> {
    if (refreshing.has(messageId)) return
    refreshing.add(messageId)
    try {
      const channelId = channelIdFor(messageId)
      const fresh = (await deps.api.get(messagePath(ctx.teamId() ?? '', channelId, messageId))) as ChatMessage
      const state = ctx.channels.get(channelId)
      if (!state || !fresh || typeof fresh !== 'object') return
      for (const m of copiesIn(state, messageId)) {
        renewAddresses(m, fresh)
        ctx.writeThrough(channelId, m)
      }
    } finally {
      refreshing.delete(messageId)
    }
  }

  /** "removed", "role_changed", "avatar_changed", or any frame that carries a new display name. */
  function applyMemberUpdate(p: { user_id: string; display_name?: unknown; action?: unknown; role?: unknown; avatar_url?: unknown }): void {
    const { peers } = deps
    const self = p.user_id === ctx.userId()
    if (p.action === 'removed') {
      if (self) return peers.leaveTeam('removed')
      peers.removeMember(p.user_id)
      peers.markPeerRemoved(p.user_id)
      void deps.cache.markSenderInactive(p.user_id)
      eachMessage(null, (m) => (m.sender_id === p.user_id && m.sender_is_active !== false ? ((m.sender_is_active = false), false) : false))
      return
    }
    if (p.action === 'role_changed') {
      if (typeof p.role !== 'string' || !p.role) return
      peers.setMemberRole(p.user_id, p.role)
      if (self) peers.setCurrentRole(p.role)
      return
    }
    if (p.action === 'avatar_changed') {
      const url = typeof p.avatar_url === 'string' ? p.avatar_url : null
      void deps.cache.setSenderAvatar(p.user_id, url)
      eachMessage(null, (m) => (m.sender_id === p.user_id ? ((m.sender_avatar_url = url), false) : false))
      peers.setMemberAvatar(p.user_id, url)
      peers.setPeerAvatar(p.user_id, url)
      if (self) peers.setUserAvatar(url)
      return
    }
    if (typeof p.display_name !== 'string' || !p.display_name) return
    const name = p.display_name
    const team = ctx.teamId()
    if (team) void deps.cache.renameSender(team, p.user_id, name)
    const authors = new Set<string>()
    eachMessage(null, (m) => {
      if (m.sender_id === p.user_id) authors.add(m.id)
      return false
    })
    eachMessage(null, (m) => {
      if (m.sender_id === p.user_id) m.sender_name = name
      if (m.kind && m.kind !== 'user' && m.event_user_id === p.user_id) m.event_user_name = name
      renameInMessage(m, p.user_id, name, !!m.reply_to_id && authors.has(m.reply_to_id))
      return false
    })
    if (p.action === 'renamed') {
      peers.renameMember(p.user_id, name)
      peers.setPeerName(p.user_id, name)
      if (self) peers.setCurrentNickname(name)
    }
  }

  return { applyReadReceipt, applyLinkPreview, applyCallUpdate, refreshMessage, applyMemberUpdate }
}

/** Signed addresses expire; a fresh copy of the message renews them and nothing else. */
export function renewAddresses(m: ChatMessage, fresh: ChatMessage): void {
  for (const key of ['sender_avatar_url', 'voice_url', 'file_url', 'file_thumbnail_url'] as const) {
    if (key in fresh) m[key] = fresh[key] as never
  }
  if (Array.isArray(m.attachments) && Array.isArray(fresh.attachments)) {
    for (const a of m.attachments) {
      const f = fresh.attachments.find((x) => x.id === a.id)
      if (f) Object.assign(a, { url: f.url, thumbnail_url: f.thumbnail_url })
    }
  }
  if (m.reply_to && fresh.reply_to) {
    for (const key of ['voice_url', 'file_url', 'file_thumbnail_url']) {
      if (key in fresh.reply_to) m.reply_to[key] = fresh.reply_to[key]
    }
  }
  if (m.link_preview && fresh.link_preview && 'image' in fresh.link_preview) m.link_preview.image = fresh.link_preview.image
}
