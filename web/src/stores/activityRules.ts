// Who does what in a channel: the entry key, the kinds and their priority, and the actor list.
export type ActivityKind = 'typing' | 'voicing' | 'sending'

export const ACTIVITY_KINDS: readonly ActivityKind[] = ['typing', 'voicing', 'sending']
export const ACTIVITY_LIFETIME_MS = 6000
export const ACTIVITY_SWEEP_MS = 1000
// A service asking for longer would leave a stale indicator up for as long as it said.
export const ACTIVITY_LIFETIME_CAP_MS = 30_000

const PRIORITY: Record<ActivityKind, number> = { voicing: 3, sending: 2, typing: 1 }

export interface ActivityEntry {
  channelId: string
  userId: string
  userName: string
  kind: ActivityKind
  expiresAt: number
  startedAt: number
}

export interface Actor {
  userId: string
  userName: string
  kind: ActivityKind
}

export const activityKey = (channel: string, user: string, kind: string) => `${channel}|${user}|${kind}`

export function lifetimeOf(ttl: unknown): number {
  return typeof ttl === 'number' && Number.isFinite(ttl) && ttl > 0 ? Math.min(ttl, ACTIVITY_LIFETIME_CAP_MS) : ACTIVITY_LIFETIME_MS
}

/** Per user the entry of the highest priority; oldest start first. */
export function actorsOf(entries: Iterable<ActivityEntry>, channel: string): Actor[] {
  const best = new Map<string, ActivityEntry>()
  for (const entry of entries) {
    if (entry.channelId !== channel) continue
    const held = best.get(entry.userId)
    if (!held || PRIORITY[entry.kind] > PRIORITY[held.kind]) best.set(entry.userId, entry)
  }
  return [...best.values()]
    .sort((a, b) => a.startedAt - b.startedAt)
    .map(({ userId, userName, kind }) => ({ userId, userName, kind }))
}
