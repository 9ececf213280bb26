// Test-only: the cache's message operations over a map, with the same range, trim and team rules.
import type { ChatCache } from '../chatDeps'
import type { CachedMessage } from '@/services/cache/messageCache'

const KEPT = 500

export class FakeCache implements ChatCache {
  readonly rows = new Map<string, Map<string, CachedMessage>>()
  readonly teams = new Map<string, string>()
  readonly queued: Array<{ channelId: string; message: CachedMessage; teamId: string | null }> = []
  hasMore = new Map<string, boolean>()
  enabled = true

  seqs(channelId: string): number[] {
    return [...(this.rows.get(channelId)?.values() ?? [])].map((m) => m.seq).sort((a, b) => a - b)
  }

  private channel(id: string): Map<string, CachedMessage> {
    let rows = this.rows.get(id)
    if (!rows) this.rows.set(id, (rows = new Map()))
    return rows
  }

  private write(channelId: string, messages: CachedMessage[], teamId: string | null): void {
    if (!teamId) return
    this.teams.set(channelId, teamId)
    const rows = this.channel(channelId)
    for (const m of messages) {
      if (m.status === 'pending' || m.status === 'failed' || !(m.seq > 0) || m.id.startsWith('local-')) continue
      rows.set(m.id, structuredClone({ ...m, status: 'sent' }))
    }
    const sorted = [...rows.values()].sort((a, b) => b.seq - a.seq)
    for (const m of sorted.slice(KEPT)) rows.delete(m.id)
    if (sorted.length >= KEPT) this.hasMore.set(channelId, true)
  }

  private page(channelId: string, below: number): CachedMessage[] {
    return [...(this.rows.get(channelId)?.values() ?? [])]
      .filter((m) => m.seq < below && !m.thread_root_id)
      .sort((a, b) => b.seq - a.seq)
      .slice(0, 50)
      .reverse()
      .map((m) => structuredClone(m))
  }

  isCacheEnabled = () => this.enabled
  async loadNewestPage(channelId: string) {
    return { messages: this.page(channelId, Infinity), state: await this.loadChannelState(channelId) }
  }
  async loadOlderPage(channelId: string, belowSeq: number) {
    return this.page(channelId, belowSeq)
  }
  async loadChannelState(channelId: string) {
    const seqs = this.seqs(channelId)
    if (!this.rows.has(channelId)) return null
    return { oldestSeq: seqs[0] ?? null, newestSeq: seqs[seqs.length - 1] ?? null, hasMoreHistory: this.hasMore.get(channelId) ?? true }
  }
  async upsertMessages(channelId: string, messages: CachedMessage[], teamId: string | null) {
    this.write(channelId, messages, teamId)
  }
  async replaceSeqRange(channelId: string, low: number, high: number, messages: CachedMessage[], teamId: string | null) {
    if (!teamId) return
    const keep = new Set(messages.map((m) => m.id))
    const rows = this.channel(channelId)
    for (const [id, m] of rows) if (m.seq >= low && m.seq <= high && !keep.has(id)) rows.delete(id)
    this.write(channelId, messages, teamId)
  }
  async updateChannelState(channelId: string, fields: { hasMoreHistory?: boolean }, teamId: string | null) {
    if (teamId && fields.hasMoreHistory !== undefined) this.hasMore.set(channelId, fields.hasMoreHistory)
  }
  queueUpsert(channelId: string, message: CachedMessage, teamId: string | null) {
    this.queued.push({ channelId, message, teamId })
  }
  /** What the 400 ms buffer would write. */
  flush(): void {
    for (const { channelId, message, teamId } of this.queued.splice(0)) this.write(channelId, [message], teamId)
  }
  async deleteCachedMessage(messageId: string) {
    for (const rows of this.rows.values()) rows.delete(messageId)
  }
  async expireCachedMessages(channelId: string, ids: string[], now: number) {
    const rows = this.channel(channelId)
    const gone = [...rows.values()].filter((m) => ids.includes(m.id) || (typeof m.expires_at === 'string' && Date.parse(m.expires_at) <= now))
    for (const m of gone) rows.delete(m.id)
    return [...new Set([...gone.map((m) => m.id), ...ids])]
  }
  async forgetChannel(channelId: string) {
    this.rows.delete(channelId)
  }
  async wipeAll() {
    this.rows.clear()
  }
  removedFiles: string[] = []
  async removeFiles(_channelId: string, messageIds: string[]) {
    this.removedFiles.push(...messageIds)
  }
  async markSenderInactive() {}
  async setSenderAvatar() {}
  async renameSender() {}
  readonly playedFlags: Array<[string, string]> = []
  async markPlayedFlag(messageId: string, column: string) {
    this.playedFlags.push([messageId, column])
  }
}
