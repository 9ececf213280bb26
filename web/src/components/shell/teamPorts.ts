// What the app root reads and calls of the team stores and the chat store. The stores plug
// themselves in (plugTeamPorts) when they are installed; until then each step is inert.
import type { SocketStatus } from '@/services/socket/teamSocket'

export interface WorkspaceEntry {
  id: string
  name: string
  unread?: number
}

export interface TeamPorts {
  // workspaces
  currentTeamId(): string | null
  teamName(): string
  nickname(): string
  workspaces(): readonly WorkspaceEntry[]
  workspacesLoaded(): boolean
  loadWorkspaces(): Promise<unknown>
  /** Ignores a team the user is not in. */
  switchTo(teamId: string): Promise<unknown>
  hasTeam(teamId: string): boolean
  otherUnread(): number
  // channels and unread
  channelIsDirect(channelId: string): boolean | null
  switchChannel(teamId: string, channelId: string): unknown
  activeChannelPath(): string
  activeChannelIsDirect(): boolean
  loadChannels(teamId: string): Promise<unknown>
  totalUnread(): number
  tabBadges(): Record<string, number>
  // chat
  setConnection(status: SocketStatus): void
  syncMissedMessages(channelReload: Promise<unknown> | null): Promise<unknown>
  retryFailedFiles(): unknown
  retryUnsentPlays(): unknown
  syncVoicePlays(): Promise<unknown>
  // presence, activity, board notifications
  resetLiveState(): void
  loadPresence(): Promise<unknown>
  refreshBoardCount(): Promise<unknown>
  /** chat, channels, activity, presence, boardNotifications, call; answers the removers */
  subscribeStores(): Array<() => void>
}

const idle = async () => undefined

export const teamPorts: TeamPorts = {
  currentTeamId: () => null,
  teamName: () => '',
  nickname: () => '',
  workspaces: () => [],
  workspacesLoaded: () => false,
  loadWorkspaces: idle,
  switchTo: idle,
  hasTeam: () => false,
  otherUnread: () => 0,
  channelIsDirect: () => null,
  switchChannel: () => undefined,
  activeChannelPath: () => '/chats',
  activeChannelIsDirect: () => false,
  loadChannels: idle,
  totalUnread: () => 0,
  tabBadges: () => ({}),
  setConnection: () => undefined,
  syncMissedMessages: idle,
  retryFailedFiles: () => undefined,
  retryUnsentPlays: () => undefined,
  syncVoicePlays: idle,
  resetLiveState: () => undefined,
  loadPresence: idle,
  refreshBoardCount: idle,
  subscribeStores: () => [],
}

export function plugTeamPorts(ports: Partial<TeamPorts>): void {
  Object.assign(teamPorts, ports)
}
