// Test build only: what the end-to-end tests reach of the team stores before screens exist that show
// them. Each hook does what the app root and the screens will do with the real stores. The
// production build drops the whole block.
import type { SocketStatus } from '@/services/socket/teamSocket'

export interface TeamStoreSnapshot {
  currentId: string
  teams: string[]
  /** id and team of every channel held */
  channels: Array<{ id: string; team_id: string; name: string }>
  activeChannelId: string
  members: string[]
  roster: string[]
  online: string[]
  /** channels that have a read position, a latest seq or a mention count */
  countedChannels: string[]
  totalUnread: number
  inboxChannels: string[]
  boardUnread: number
  cacheTeam: string | null
  socketStatus: SocketStatus
}

export interface TeamStoreTestHooks {
  /** The app root after sign-in: teams, then the current team's stores and socket. */
  loadCurrentTeam(): Promise<TeamStoreSnapshot>
  /** The team menu: switch, then the app root loads the new team. */
  switchTeam(team: string): Promise<TeamStoreSnapshot>
  /** A switch while the current team's loads are still on their way; answers once all have settled. */
  switchTeamDuringLoad(team: string): Promise<TeamStoreSnapshot>
  snapshot(): Promise<TeamStoreSnapshot>
}

declare global {
  interface Window {
    halvorenTestTeams?: TeamStoreTestHooks
  }
}

if (import.meta.env.MODE === 'test') {
  // Loaded on first use, so the production build never carries the stores through this module.
  const load = async () => {
    const [cache, socket, auth, boards, channels, inbox, members, presence, unread, workspaces] = await Promise.all([
      import('@/services/cache/cacheLifecycle'),
      import('@/services/socket/teamSocket'),
      import('@/stores/auth'),
      import('@/stores/boardNotifications'),
      import('@/stores/channels'),
      import('@/stores/inbox'),
      import('@/stores/members'),
      import('@/stores/presence'),
      import('@/stores/unread'),
      import('@/stores/workspaces'),
    ])
    return {
      ...cache,
      ...socket,
      ...auth,
      ...boards,
      ...channels,
      ...inbox,
      ...members,
      ...presence,
      ...unread,
      ...workspaces,
    }
  }
  let loaded: ReturnType<typeof load> | null = null
  const modules = () => (loaded ??= load())
  const subscriptions: Array<() => void> = []

  const snapshot = async (): Promise<TeamStoreSnapshot> => {
    const m = await modules()
    const workspaces = m.useWorkspacesStore()
    const channels = m.useChannelsStore()
    const members = m.useMembersStore()
    const unread = m.useUnreadStore()
    const counted = new Set([
      ...Object.keys(unread.latestSeq),
      ...Object.keys(unread.lastReadSeq),
      ...Object.keys(unread.mentionCounts),
    ])
    return {
      currentId: workspaces.currentId,
      teams: workspaces.list.map((t) => t.id),
      channels: channels.channels.map((c) => ({ id: c.id, team_id: c.team_id, name: c.name })),
      activeChannelId: channels.activeChannelId,
      members: members.members.map((x) => x.id),
      roster: members.roster.map((x) => x.id),
      online: Object.keys(m.usePresenceStore().onlineIds),
      countedChannels: [...counted],
      totalUnread: unread.totalUnread,
      inboxChannels: m.useInboxStore().items.map((i) => i.channel_id),
      boardUnread: m.useBoardNotificationsStore().unreadCount,
      cacheTeam: m.currentCacheTeam(),
      socketStatus: m.socketStatus(),
    }
  }

  const loadTeam = async (): Promise<TeamStoreSnapshot> => {
    const m = await modules()
    const team = m.useWorkspacesStore().currentId
    if (subscriptions.length === 0) {
      subscriptions.push(m.useChannelsStore().subscribe(), m.usePresenceStore().subscribe(), m.useBoardNotificationsStore().subscribe())
    }
    m.connectSocket(team, m.useAuthStore().token)
    await Promise.all([
      m.useChannelsStore().loadChannels(team),
      m.useMembersStore().load(team),
      m.useMembersStore().loadRoster(team),
      m.usePresenceStore().load(team),
      m.useInboxStore().load(),
      m.useBoardNotificationsStore().load(),
    ])
    await m.useChannelsStore().ensureDirects(team)
    return snapshot()
  }

  window.halvorenTestTeams = {
    async loadCurrentTeam() {
      await (await modules()).useWorkspacesStore().load()
      return loadTeam()
    },
    async switchTeam(team) {
      await (await modules()).useWorkspacesStore().switchTo(team)
      return loadTeam()
    },
    async switchTeamDuringLoad(team) {
      const m = await modules()
      const oldLoads = loadTeam().catch(() => undefined)
      await m.useWorkspacesStore().switchTo(team)
      const newLoads = loadTeam()
      await Promise.all([oldLoads, newLoads])
      return snapshot()
    },
    snapshot,
  }
}
