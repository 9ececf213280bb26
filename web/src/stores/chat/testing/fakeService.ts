// Test-only: the service's message log per channel, answering the list, context and thread queries
// as the service does (newest first unless asked otherwise, `has_more` as it counts it).
import { httpFailure, NetworkError } from '@/services/api/apiErrors'
import type { ChatApi } from '../chatDeps'
import type { ChatMessage } from '../messageModel'

export function logMessage(channel: string, seq: number, fields: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: `${channel}-m${seq}`,
    channel_id: channel,
    seq,
    sender_id: 'u-bo',
    sender_name: 'Bo',
    content: `message ${seq}`,
    created_at: new Date(Date.UTC(2026, 0, 1, 0, 0, seq)).toISOString(),
    ...fields,
  }
}

export class FakeService implements ChatApi {
  readonly log = new Map<string, ChatMessage[]>()
  readonly requests: string[] = []
  offline = false
  /** Answers for the next requests whose path contains the key, in order. */
  private scripted: Array<{ match: string; answer: () => unknown }> = []
  /** Requests held until released, to test late answers. */
  private held: Array<() => void> = []
  holdNext = false

  add(channel: string, from: number, to: number, fields: (seq: number) => Partial<ChatMessage> = () => ({})): void {
    const list = this.log.get(channel) ?? []
    for (let seq = from; seq <= to; seq++) list.push(logMessage(channel, seq, fields(seq)))
    list.sort((a, b) => a.seq! - b.seq!)
    this.log.set(channel, list)
  }

  remove(channel: string, seqs: (seq: number) => boolean): void {
    this.log.set(channel, (this.log.get(channel) ?? []).filter((m) => !seqs(m.seq!)))
  }

  script(match: string, answer: () => unknown): void {
    this.scripted.push({ match, answer })
  }

  release(): void {
    for (const go of this.held.splice(0)) go()
  }

  async get<T>(path: string): Promise<T> {
    this.requests.push(path)
    if (this.holdNext) {
      this.holdNext = false
      await new Promise<void>((go) => this.held.push(go))
    }
    if (this.offline) throw new NetworkError()
    const scripted = this.scripted.findIndex((s) => path.includes(s.match))
    if (scripted >= 0) return this.scripted.splice(scripted, 1)[0].answer() as T
    return this.answer(path) as T
  }

  /** Bodies of the posts, in order. */
  readonly posted: Array<{ path: string; body: unknown }> = []

  async post<T>(path: string, body?: unknown): Promise<T> {
    this.posted.push({ path, body })
    return this.get<T>(path)
  }

  async put<T>(path: string): Promise<T> {
    return this.get<T>(path)
  }

  async delete<T>(path: string): Promise<T> {
    return this.get<T>(path)
  }

  private answer(path: string): unknown {
    const url = new URL(path, 'http://service.test')
    const parts = url.pathname.split('/').map(decodeURIComponent)
    const channel = parts[4]
    const list = this.log.get(channel) ?? []
    const q = url.searchParams
    if (parts.length === 6) {
      const limit = Number(q.get('limit') ?? 50)
      const after = q.has('after_seq') ? Number(q.get('after_seq')) : -1
      const before = q.has('before_seq') ? Number(q.get('before_seq')) : Infinity
      const asc = q.get('order') === 'asc'
      const range = list.filter((m) => m.seq! > after && m.seq! < before)
      const ordered = asc ? range : [...range].reverse()
      const page = ordered.slice(0, limit)
      const hasMore = asc ? range.length > limit : page.length > 0 && range.some((m) => m.seq! < page[page.length - 1].seq!)
      return { messages: page.map((m) => ({ ...m })), has_more: hasMore }
    }
    const id = parts[6]
    const at = list.findIndex((m) => m.id === id)
    if (at < 0) throw httpFailure(404, JSON.stringify({ error: 'Message not found', code: 'message_not_found' }))
    if (parts[7] === 'context') {
      const limit = Number(q.get('limit') ?? 25)
      const channelOnly = list.filter((m) => !m.thread_root_id)
      const i = channelOnly.findIndex((m) => m.id === id)
      const before = channelOnly.slice(Math.max(0, i - limit), i)
      const after = channelOnly.slice(i + 1, i + 1 + limit)
      return {
        message: { ...list[at] },
        before,
        after,
        has_more_before: i - limit > 0,
        has_more_after: i + 1 + limit < channelOnly.length,
      }
    }
    if (parts[7] === 'thread') {
      const before = q.has('before_seq') ? Number(q.get('before_seq')) : Infinity
      const replies = list.filter((m) => m.thread_root_id === id && m.seq! < before).reverse()
      return { root: { ...list[at] }, replies: replies.slice(0, 50), has_more: replies.length > 50 }
    }
    return { ...list[at] }
  }
}
