// Test build only: what the end-to-end tests reach of the cache layer before screens exist that use it.
// The production build drops the whole block.
import type { CachedMessage, NewestPage } from '@/services/cache/messageCache'

export interface CacheTestHooks {
  /** Opens the cache as the stores do after sign-in, with `teamId` as the current team. */
  open(userId: string, teamId: string): Promise<{ enabled: boolean; wipedForIdentity: boolean }>
  write(channelId: string, messages: CachedMessage[]): Promise<void>
  newestPage(channelId: string, limit?: number): Promise<NewestPage>
  olderPage(channelId: string, belowSeq: number, limit?: number): Promise<CachedMessage[]>
  /** The cache's search (messages of the team that refer to the user); null when it answered its default. */
  search(teamId: string, userId: string): Promise<number | null>
  renameSender(teamId: string, userId: string, name: string): Promise<void>
  close(): Promise<void>
}

declare global {
  interface Window {
    halvorenTestCache?: CacheTestHooks
  }
}

if (import.meta.env.MODE === 'test') {
  const load = async () => {
    const [cache, { enqueue }, { messagesReferringTo }] = await Promise.all([
      import('@/services/cache/messageCache'),
      import('@/services/cache/cacheQueue'),
      import('@/services/cache/messageWrites'),
    ])
    return { ...cache, enqueue, messagesReferringTo }
  }
  // Loaded once: the benchmark times the cache, not the module loader.
  let loaded: ReturnType<typeof load> | null = null
  const cache = () => (loaded ??= load())
  window.halvorenTestCache = {
    async open(userId, teamId) {
      const c = await cache()
      await c.openCache(userId)
      c.setCacheTeam(teamId)
      return { enabled: c.isCacheEnabled() && !c.isCacheDisabled(), wipedForIdentity: c.wasWipedForIdentity() }
    },
    async write(channelId, messages) {
      await (await cache()).upsertMessages(channelId, messages)
    },
    async newestPage(channelId, limit) {
      return (await cache()).loadNewestPage(channelId, limit)
    },
    async olderPage(channelId, belowSeq, limit) {
      return (await cache()).loadOlderPage(channelId, belowSeq, limit)
    },
    async search(teamId, userId) {
      const { enqueue, messagesReferringTo } = await cache()
      // Through the queue, as the rename runs it.
      const rows = await enqueue('high', (conn, guard) => messagesReferringTo(conn, teamId, userId, guard), null)
      return rows ? rows.length : null
    },
    async renameSender(teamId, userId, name) {
      await (await cache()).renameSender(teamId, userId, name)
    },
    async close() {
      await (await cache()).closeCache()
    },
  }
}
