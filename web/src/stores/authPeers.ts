// The calls that signing in and out make into stores written elsewhere (workspaces, the per-team
// stores, downloads). Each of those layers plugs itself in here when it lands; until then its step
// does nothing.

export interface AuthPeers {
  /** Reads the stored workspaces and the current team of the signed-in user. */
  restoreWorkspaces(): Promise<unknown>
  resetWorkspaces(): void
  currentTeamId(): string | null
  /** Role of the user in the current workspace. */
  currentWorkspaceRole(): string | null
  /** channels, chat, chatVoice, chatStack, settingsStack, inbox, boardNotifications, boards, members,
   *  unread, activity (outgoing signals stopped unsent), presence, and the in-app banner */
  resetTeamStores(): void
  /** Every downloaded file and the file-cache index. */
  deleteDownloads(): Promise<unknown>
}

export const authPeers: AuthPeers = {
  restoreWorkspaces: async () => undefined,
  resetWorkspaces: () => undefined,
  currentTeamId: () => null,
  currentWorkspaceRole: () => null,
  resetTeamStores: () => undefined,
  deleteDownloads: async () => undefined,
}

export function plugAuthPeers(peers: Partial<AuthPeers>): void {
  Object.assign(authPeers, peers)
}
