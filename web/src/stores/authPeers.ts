// The calls that signing in and out make into stores written elsewhere (workspaces, the per-team
// stores, downloads). Every layer plugs its own hooks in here; each step runs the hooks of every
// layer, so one layer plugging in never replaces another's.
import { shallowRef } from 'vue'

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

const owners = new Map<string, Partial<AuthPeers>>()
let anonymous = 0
// Bumped at every plug, so a computed value that read a peer before its layer plugged in reads again.
const plugged = shallowRef(0)

function hooks<K extends keyof AuthPeers>(name: K): Array<NonNullable<AuthPeers[K]>> {
  void plugged.value
  const found: Array<NonNullable<AuthPeers[K]>> = []
  for (const peers of owners.values()) {
    const hook = peers[name]
    if (hook) found.push(hook as NonNullable<AuthPeers[K]>)
  }
  return found
}

/** The first layer that knows an answer gives it. */
function firstAnswer(name: 'currentTeamId' | 'currentWorkspaceRole'): string | null {
  for (const hook of hooks(name)) {
    const answer = hook()
    if (answer) return answer
  }
  return null
}

export const authPeers: AuthPeers = {
  restoreWorkspaces: async () => {
    await Promise.all(hooks('restoreWorkspaces').map((hook) => hook()))
  },
  resetWorkspaces: () => hooks('resetWorkspaces').forEach((hook) => hook()),
  currentTeamId: () => firstAnswer('currentTeamId'),
  currentWorkspaceRole: () => firstAnswer('currentWorkspaceRole'),
  // One store failing to reset must not leave the others holding the old team's data.
  resetTeamStores: () =>
    hooks('resetTeamStores').forEach((hook) => {
      try {
        hook()
      } catch (error) {
        console.error('[auth] team store reset failed', error)
      }
    }),
  deleteDownloads: async () => {
    await Promise.all(hooks('deleteDownloads').map((hook) => hook()))
  },
}

/**
 * Plugs a layer's hooks in. A layer that names itself replaces only its own earlier hooks (a store
 * made again for a new app); an unnamed call adds a layer. Answers the unplug.
 */
export function plugAuthPeers(peers: Partial<AuthPeers>, owner?: string): () => void {
  const key = owner ?? `layer-${++anonymous}`
  owners.set(key, peers)
  plugged.value++
  return () => {
    if (owners.get(key) !== peers) return
    owners.delete(key)
    plugged.value++
  }
}
