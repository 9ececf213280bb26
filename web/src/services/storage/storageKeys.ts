// Key shapes of per-user and per-team preferences: prefix, team, then user, joined by colons.

export const storageKeys = {
  currentTeam: (user: string) => `halvoren_current_team:${user}`,
  workspaces: (user: string) => `halvoren_workspaces:${user}`,
  activeChannel: (team: string, user: string) => `halvoren_active_channel:${team}:${user}`,
  channels: (team: string, user: string) => `halvoren_channels:${team}:${user}`,
  filesChannel: (team: string, user: string) => `halvoren_files_channel:${team}:${user}`,
  inbox: (team: string, user: string) => `halvoren_inbox:${team}:${user}`,
  lastReadSeq: (team: string) => `halvoren_last_read_seq:${team}`,
  outbox: (team: string) => `halvoren_queue_v3:${team}`,
  unsentPlays: (team: string, user: string) => `halvoren_unsent_plays:${team}:${user}`,
} as const

/** Every key that belongs to one team, removed when the user leaves or loses it. */
export function teamKeys(team: string, user: string): string[] {
  return [
    storageKeys.activeChannel(team, user),
    storageKeys.channels(team, user),
    storageKeys.filesChannel(team, user),
    storageKeys.inbox(team, user),
    storageKeys.lastReadSeq(team),
    storageKeys.outbox(team),
    storageKeys.unsentPlays(team, user),
  ]
}
