// Test build only: what the end-to-end tests reach of the chat store before the chat screen exists.
// `start` does what the app root will do for the signed-in user's team; the other hooks do what the
// chat screen does. The production build drops the whole block.

export interface ChatMessageView {
  id: string
  seq: number | null
  status: string
  content: string
}

export interface ChatTestHooks {
  /** Cache, socket, the store's frame listener, catch-up after a reconnect, and `channel` as the active one. */
  start(team: string, channel: string): Promise<void>
  loadHistory(channel: string): Promise<void>
  /** Older pages until none is left, then the gap until it closes; answers how many loads it took. */
  readAll(channel: string): Promise<number>
  messages(channel: string): Promise<ChatMessageView[]>
  state(channel: string): Promise<{ loaded: boolean; hasMoreHistory: boolean; gap: unknown; diskFloor: number | null } | null>
  sendText(content: string): Promise<string | null>
  syncMissed(): Promise<void>
}

declare global {
  interface Window {
    halvorenTestChat?: ChatTestHooks
  }
}

if (import.meta.env.MODE === 'test') {
  const load = async () => {
    const [{ useChatStore }, { plugTeamPeers }, { useAuthStore }, cache, socket] = await Promise.all([
      import('@/stores/chat/chatStore'),
      import('@/stores/chat/teamPeers'),
      import('@/stores/auth'),
      import('@/services/cache/messageCache'),
      import('@/services/socket/teamSocket'),
    ])
    return { useChatStore, plugTeamPeers, useAuthStore, cache, socket }
  }
  let loaded: ReturnType<typeof load> | null = null
  const modules = () => (loaded ??= load())
  const store = async () => (await modules()).useChatStore()

  window.halvorenTestChat = {
    async start(team, channel) {
      const { plugTeamPeers, useAuthStore, cache, socket } = await modules()
      const auth = useAuthStore()
      const userId = String(auth.user?.id ?? '')
      const chat = await store()
      // Until the app root restores the workspace and the channel list, the test names them.
      plugTeamPeers({ teamId: () => team, userId: () => userId, activeChannelId: () => channel })
      await cache.openCache(userId)
      cache.setCacheTeam(team)
      chat.subscribe()
      let wasOnline = false
      socket.onSocketStatus((status) => {
        chat.setConnection(status)
        if (status === 'online' && !wasOnline) void chat.syncMissedMessages()
        wasOnline = status === 'online'
      })
      socket.connectSocket(team, auth.token)
    },
    async loadHistory(channel) {
      await (await store()).loadHistory(channel)
    },
    async readAll(channel) {
      const chat = await store()
      let loads = 0
      while (chat.channelStates.get(channel)?.hasMoreHistory && loads < 10_000) {
        await chat.loadHistory(channel)
        loads++
      }
      while (chat.gapIn(channel) && loads < 20_000) {
        await chat.loadGap(channel)
        loads++
      }
      return loads
    },
    async messages(channel) {
      const held = (await store()).channelStates.get(channel)?.messages ?? []
      return held.map((m) => ({ id: m.id, seq: m.seq ?? null, status: m.status ?? '', content: m.content ?? '' }))
    },
    async state(channel) {
      const s = (await store()).channelStates.get(channel)
      return s ? { loaded: s.loaded, hasMoreHistory: s.hasMoreHistory, gap: s.gap, diskFloor: s.diskFloor } : null
    },
    async sendText(content) {
      return (await (await store()).sendText(content))?.id ?? null
    },
    async syncMissed() {
      await (await store()).syncMissedMessages()
    },
  }
}
