// Everything outside the store that the chat store calls: the service, the cache, the socket, the
// window's state and the clock. Tests hand in fakes; the app uses `productionDeps`.
import { apiDelete, apiGet, apiPost, apiPut } from '@/services/api'
import * as cache from '@/services/cache/messageCache'
import { removeFiles } from '@/services/cache/channelFilesCache'
import { isEngaged, isForeground } from '@/services/lifecycle/lifecycle'
import { isNetworkOnline } from '@/services/lifecycle/networkStatus'
import { discardQueued, onSocketMessage, sendOrQueue, serverNow, unsentFrames } from '@/services/socket/teamSocket'
import type { ServerFrame } from '@/services/socket/socketFrames'
import type { CachedMessage } from '@/services/cache/messageCache'
import { teamPeers, type TeamPeers } from './teamPeers'
import { plugTeamStores } from './teamStoresWiring'

export interface ChatApi {
  get<T = unknown>(path: string): Promise<T>
  post<T = unknown>(path: string, body?: unknown): Promise<T>
  put<T = unknown>(path: string, body?: unknown): Promise<T>
  delete<T = unknown>(path: string): Promise<T>
}

export interface ChatCache {
  isCacheEnabled(): boolean
  loadNewestPage(channelId: string): Promise<{ messages: CachedMessage[]; state: cache.ChannelState | null }>
  loadOlderPage(channelId: string, belowSeq: number): Promise<CachedMessage[]>
  loadChannelState(channelId: string): Promise<cache.ChannelState | null>
  upsertMessages(channelId: string, messages: CachedMessage[], teamId: string | null): Promise<void>
  replaceSeqRange(channelId: string, low: number, high: number, messages: CachedMessage[], teamId: string | null): Promise<void>
  updateChannelState(channelId: string, fields: cache.ChannelStateFields, teamId: string | null): Promise<void>
  queueUpsert(channelId: string, message: CachedMessage, teamId: string | null): void
  deleteCachedMessage(messageId: string): Promise<void>
  expireCachedMessages(channelId: string, ids: string[], now: number): Promise<string[]>
  forgetChannel(channelId: string): Promise<void>
  wipeAll(): Promise<void>
  removeFiles(channelId: string, messageIds: string[]): Promise<void>
  markSenderInactive(userId: string): Promise<void>
  setSenderAvatar(userId: string, url: string | null): Promise<void>
  renameSender(teamId: string, userId: string, name: string): Promise<void>
  markPlayedFlag(messageId: string, column: 'played' | 'played_by_others'): Promise<void>
}

export interface ChatSocket {
  sendOrQueue(frame: Record<string, unknown>): boolean
  /** Forgets the unsent frame of a message the user threw away, wherever it waits. */
  discardQueued(tempId: string): Promise<void>
  /** The team's frames the service has not answered yet, oldest first. */
  unsentFrames(team: string): Promise<Array<{ payload: Record<string, unknown>; createdAt: number }>>
  onSocketMessage(listener: (frame: ServerFrame) => void): () => void
}

export interface ChatDeps {
  api: ChatApi
  cache: ChatCache
  socket: ChatSocket
  peers: TeamPeers
  /** The machine's online flag. */
  online(): boolean
  /** Visible, focused, and used within the last two minutes. */
  engaged(): boolean
  /** Visible and focused. */
  foreground(): boolean
  /** The service's clock as this device estimates it. */
  serverNow(): number
  now(): number
  later(ms: number, run: () => void): void
}

export function productionDeps(): ChatDeps {
  plugTeamStores()
  return {
    api: { get: apiGet, post: apiPost, put: apiPut, delete: apiDelete },
    cache: { ...cache, removeFiles },
    socket: { sendOrQueue, discardQueued, onSocketMessage, unsentFrames },
    peers: teamPeers,
    online: isNetworkOnline,
    engaged: isEngaged,
    foreground: isForeground,
    serverNow,
    now: Date.now,
    later: (ms, run) => void setTimeout(run, ms),
  }
}
