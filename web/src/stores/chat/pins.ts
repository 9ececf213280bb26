// Pinned messages of a channel: pinning calls the service only; the list arrives by frame.
import type { ChatContext } from './chatContext'
import type { ChatMessage } from './messageModel'
import { copiesIn } from './removal'
import { messagePath, pinsPath } from './servicePaths'

export interface PinEntry {
  message_id: string
  pinned_at?: string | null
  pinned_by?: string | null
}

export function createPins(
  ctx: ChatContext,
  findMessage: (id: string) => ChatMessage | null,
  channelIdFor: (id: string) => string,
) {
  const { deps } = ctx

  async function setPinned(messageId: string, pinned: boolean): Promise<void> {
    const m = findMessage(messageId)
    if (!m || m.status === 'pending' || m.status === 'failed') return
    const path = `${messagePath(ctx.teamId() ?? '', channelIdFor(messageId), messageId)}/pin`
    await (pinned ? deps.api.put(path) : deps.api.delete(path))
  }

  const pinnedIn = (channelId = ctx.activeChannelId()) => ctx.channels.get(channelId)?.pinned ?? []

  async function loadPinned(channelId = ctx.activeChannelId()): Promise<void> {
    const ticket = ctx.ticket(channelId)
    const answer = (await deps.api.get(pinsPath(ticket.teamId ?? '', channelId))) as { messages?: unknown }
    if (!ticket.isCurrent()) return
    const list = Array.isArray(answer?.messages) ? (answer.messages as ChatMessage[]) : []
    ctx.stateFor(channelId).pinned = list.map((m) => ({ ...m, status: 'sent' }))
  }

  function applyPinned(channelId: string, entries: PinEntry[]): void {
    const state = ctx.stateFor(channelId)
    const byId = new Map(entries.map((e) => [e.message_id, e]))
    const touched = (m: ChatMessage) => {
      const e = byId.get(m.id)
      const at = e?.pinned_at ?? null
      const by = e?.pinned_by ?? null
      if ((m.pinned_at ?? null) === at && (m.pinned_by ?? null) === by) return
      m.pinned_at = at
      m.pinned_by = by
      ctx.writeThrough(channelId, m)
    }
    for (const m of state.messages) if (m.pinned_at || byId.has(m.id)) touched(m)
    for (const t of Object.values(state.threads)) {
      if (t.root) touched(t.root)
      for (const r of t.replies) if (r.pinned_at || byId.has(r.id)) touched(r)
    }
    const rebuilt: ChatMessage[] = []
    for (const e of entries) {
      const known = copiesIn(state, e.message_id)[0]
      if (!known) {
        void loadPinned(channelId).catch((error) => console.warn('[chat] pinned list load failed', error))
        return
      }
      rebuilt.push({ ...known, pinned_at: e.pinned_at ?? null, pinned_by: e.pinned_by ?? null })
    }
    state.pinned = rebuilt
  }

  return { setPinned, pinnedIn, loadPinned, applyPinned }
}
