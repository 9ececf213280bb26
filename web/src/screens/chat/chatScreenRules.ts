// The chat screen's decisions as plain functions of what the stores hold, so each can be checked by
// a table without a window.
import { canonicalId } from '@/composables/routeTarget'
import { isChatPath } from '@/router/addresses'

export const DRAFT_PREFIX = '/dm/new/'

// ---- unread markers -------------------------------------------------------------------------------

export interface SeqHolder {
  seq?: number | null
}

export function newestSeq(messages: readonly SeqHolder[]): number | null {
  for (let i = messages.length - 1; i >= 0; i--) {
    const seq = messages[i].seq
    if (typeof seq === 'number' && Number.isFinite(seq)) return seq
  }
  return null
}

export interface UnreadMarkers {
  unreadAfterSeq: number | null
  unreadUpToSeq: number | null
}

/** Taken when a channel opens and left alone while it stays open. */
export function unreadMarkers(lastReadSeq: number | null, latestSeq: number | null, messages: readonly SeqHolder[]): UnreadMarkers {
  const loaded = newestSeq(messages)
  const upTo = latestSeq === null ? loaded : loaded === null ? latestSeq : Math.max(latestSeq, loaded)
  return { unreadAfterSeq: lastReadSeq, unreadUpToSeq: upTo }
}

// ---- who may do what --------------------------------------------------------------------------------

export interface ScreenFacts {
  hasActive: boolean
  draft: boolean
  kind: string | null
  archived: boolean
  announcement: boolean
  canPost: boolean
  peerRemoved: boolean
  /** The user's role in the active channel. */
  role: string | null
}

export interface ScreenFlags {
  direct: boolean
  canCall: boolean
  canSetAutoDelete: boolean
  /** Only a channel admin may alert everyone; the service strips it from anyone else. */
  canBroadcast: boolean
  banners: string[]
}

export function screenFlags(f: ScreenFacts): ScreenFlags {
  const direct = f.draft || f.kind === 'direct'
  const banners: string[] = []
  if (f.archived) banners.push('channels.archivedBanner')
  if (f.announcement && !f.canPost) banners.push('channels.announcementBanner')
  if (direct && f.peerRemoved) banners.push('dm.peerRemovedBanner')
  return {
    direct,
    canCall: direct ? !f.peerRemoved : f.hasActive && !f.archived,
    canSetAutoDelete: !f.hasActive ? false : direct ? !f.peerRemoved : f.role === 'admin',
    canBroadcast: !direct && f.role === 'admin',
    banners,
  }
}

export interface LiveCall {
  id: string
  channel_id: string
}

/** The channel's call, unless the user is already in that very call. */
export function liveCallFor(calls: readonly LiveCall[], channelId: string, ownCallId: string | null): LiveCall | null {
  if (!channelId) return null
  const call = calls.find((c) => c.channel_id === channelId) ?? null
  return call && call.id !== ownCallId ? call : null
}

// ---- following the address ------------------------------------------------------------------------

export interface RouteSnapshot {
  channel: string
  message: string
  /** The member of a draft direct message (`/dm/new/:userId`). */
  draftUser: string
}

export function routeSnapshot(path: string, params: Record<string, unknown>, query: Record<string, unknown>): RouteSnapshot {
  const draftUser = path.startsWith(DRAFT_PREFIX) ? canonicalId(params.userId) : ''
  return {
    channel: draftUser ? '' : canonicalId(params.channelId),
    message: canonicalId(query.message),
    draftUser,
  }
}

export type RouteStep =
  | { kind: 'nothing' }
  | { kind: 'same'; channel: string; message: string }
  | { kind: 'switch'; channel: string; message: string }
  | { kind: 'unavailable' }

export interface RouteFacts {
  activeId: string
  /** The target channel is in the channels store (after loading the lists if needed). */
  known: boolean
  /** The user is a member of it. */
  member: boolean
}

/** What a route target asks of the screen once the channel lists could be consulted. */
export function routeStep(target: RouteSnapshot, facts: RouteFacts): RouteStep {
  const channel = target.channel || facts.activeId
  if (!target.message && (!target.channel || target.channel === facts.activeId)) return { kind: 'nothing' }
  if (!channel) return { kind: 'nothing' }
  if (channel === facts.activeId) return { kind: 'same', channel, message: target.message }
  if (!facts.known || !facts.member) return { kind: 'unavailable' }
  return { kind: 'switch', channel, message: target.message }
}

export interface AddressFacts {
  shown: boolean
  channelId: string
  snapshotPending: boolean
  known: boolean
  currentPath: string
  channelPath: string
}

/** The path to replace the address with so it names the active channel, or null to leave it. */
export function addressInLine(f: AddressFacts): string | null {
  if (!f.shown || !f.channelId || f.snapshotPending) return null
  if (!f.known && f.currentPath.endsWith(`/${f.channelId}`)) return null
  if (f.channelPath === f.currentPath) return null
  if (!isChatPath(f.currentPath) && !f.currentPath.startsWith(DRAFT_PREFIX)) return null
  return f.channelPath
}

// ---- activation ---------------------------------------------------------------------------------------

export type ActivationStep =
  | 'leave'
  | 'history'
  | 'workspaces'
  | 'config'
  | 'channels'
  | 'restore-active'
  | 'await-history'
  | 'history-again'
  | 'roster'
  | 'members'
  | 'pinned'
  | 'warm-files'
  | 'unread-markers'
  | 'mark-read'

export interface ActivationFacts {
  signedIn: boolean
  loaded: boolean
  channelsReady: boolean
  hasActive: boolean
  membersKnown: boolean
}

/** The loads of an activation, in order, after the route target was handled. */
export function activationSteps(f: ActivationFacts): ActivationStep[] {
  if (!f.signedIn) return ['leave']
  if (f.loaded) return ['pinned', 'unread-markers', 'mark-read']
  const steps: ActivationStep[] = ['history', 'workspaces', 'config']
  if (!f.channelsReady) steps.push('channels')
  if (!f.hasActive) steps.push('restore-active')
  steps.push('await-history', 'history-again', 'roster')
  if (!f.membersKnown) steps.push('members')
  steps.push('pinned', 'warm-files', 'unread-markers', 'mark-read')
  return steps
}
