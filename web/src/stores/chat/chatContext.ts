// The state every part of the chat store shares, and the small helpers they all use: the channel
// states, the counted thread replies, the viewed channel and thread, the connection and the config.
import { reactive, ref, toRaw, type Ref } from 'vue'
import type { CachedMessage } from '@/services/cache/messageCache'
import type { SocketStatus } from '@/services/socket/teamSocket'
import { createRequestGeneration, type RequestGeneration } from '@/utils/requestGeneration'
import { defaultChatConfig, type ChatConfig } from './chatConfig'
import type { ChatDeps } from './chatDeps'
import { hasSeq, isThreadReply, newChannelState, type ChannelState, type ChatMessage } from './messageModel'
import { Tombstones } from './tombstones'

export interface LoadTicket {
  /** The team the load was started for; cache writes of its answer go under it. */
  teamId: string | null
  state: ChannelState
  /** Still the same team and the same channel state (no reset, no switch) since the load began. */
  isCurrent(): boolean
}

export interface ChatContext {
  deps: ChatDeps
  channels: Map<string, ChannelState>
  counted: Map<string, Set<string>>
  /** Channels whose memory is known to follow the service without a hole, so live messages may be cached. */
  inStep: Set<string>
  /** Ids (service ids and temp ids) of messages deleted here; nothing brings them back. */
  deleted: Tombstones
  replyTo: Ref<ChatMessage | null>
  threadReplyTo: Ref<ChatMessage | null>
  viewingChannelId: Ref<string>
  viewingThreadId: Ref<string>
  connection: Ref<SocketStatus>
  config: Ref<ChatConfig>
  teamGeneration: RequestGeneration<string | null>
  teamId(): string | null
  userId(): string
  activeChannelId(): string
  stateFor(channelId: string): ChannelState
  countedFor(channelId: string): Set<string>
  ticket(channelId: string): LoadTicket
  /** Queues a changed channel message for the cache, unless it lies below the channel's disk floor. */
  writeThrough(channelId: string, m: ChatMessage, teamId?: string | null): void
  raiseLastSeq(state: ChannelState, m: ChatMessage): void
  /**
   * Memory now follows the service without a hole: from here live messages are cached, and those
   * that came while the load ran (above `aboveSeq`) are cached now, so the cache gets no hole either.
   */
  markInStep(channelId: string, aboveSeq: number): void
}

export function createChatContext(deps: ChatDeps): ChatContext {
  const channels = reactive(new Map<string, ChannelState>()) as Map<string, ChannelState>
  const teamGeneration = createRequestGeneration(() => deps.peers.teamId())

  const ctx: ChatContext = {
    deps,
    channels,
    counted: new Map(),
    inStep: new Set(),
    deleted: new Tombstones(),
    replyTo: ref(null),
    threadReplyTo: ref(null),
    viewingChannelId: ref(''),
    viewingThreadId: ref(''),
    connection: ref<SocketStatus>('offline'),
    config: ref(defaultChatConfig()),
    teamGeneration,
    teamId: () => deps.peers.teamId(),
    userId: () => deps.peers.userId(),
    activeChannelId: () => deps.peers.activeChannelId(),
    stateFor(channelId) {
      if (!channels.has(channelId)) channels.set(channelId, newChannelState())
      return channels.get(channelId)!
    },
    countedFor(channelId) {
      let set = ctx.counted.get(channelId)
      if (!set) ctx.counted.set(channelId, (set = new Set()))
      return set
    },
    ticket(channelId) {
      const team = teamGeneration.begin()
      const state = createRequestGeneration(() => channels.get(channelId)).begin()
      return {
        teamId: team.scope,
        state: state.scope!,
        isCurrent: () => team.isCurrent() && state.isCurrent(),
      }
    },
    writeThrough(channelId, m, teamId = ctx.teamId()) {
      if (isThreadReply(m) || !hasSeq(m)) return
      const floor = channels.get(channelId)?.diskFloor
      if (floor != null && m.seq < floor) return
      deps.cache.queueUpsert(channelId, toRaw(m) as CachedMessage, teamId)
    },
    raiseLastSeq(state, m) {
      if (hasSeq(m) && m.seq > state.lastSeq) state.lastSeq = m.seq
    },
    markInStep(channelId, aboveSeq) {
      const state = channels.get(channelId)
      if (!state || ctx.connection.value !== 'online') return
      ctx.inStep.add(channelId)
      const list = toRaw(state.messages)
      for (let i = list.length - 1; i >= 0 && (!hasSeq(list[i]) || list[i].seq! > aboveSeq); i--) {
        if (hasSeq(list[i])) ctx.writeThrough(channelId, list[i])
      }
    },
  }
  return ctx
}

/** A plain copy of a message for the cache, free of the store's reactivity. */
export function forCache(list: readonly ChatMessage[]): CachedMessage[] {
  return list.map((m) => toRaw(m) as CachedMessage)
}
