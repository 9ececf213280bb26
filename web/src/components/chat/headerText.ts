// The texts of the conversation header: presence, activity and the heading.
import { dayDifference, formatDate, parseTimestamp } from '@/utils/text/dateLabels'
import { formatClock } from '@/utils/text/clockFormat'
import type { Translate } from '@/utils/text/translate'

export type ActivityKind = 'typing' | 'voicing' | 'sending'
export interface ActivityActor {
  kind: ActivityKind
  userName: string
}

export function presenceLine(online: boolean, lastSeen: string, t: Translate, locale: string, now: Date = new Date()): string {
  if (online) return t('presence.online')
  const seen = lastSeen ? parseTimestamp(lastSeen) : null
  if (!seen) return t('presence.offline')
  const days = dayDifference(seen, now)
  if (days === 0) return t('presence.lastSeenToday', { time: formatClock(seen) })
  if (days === 1) return t('presence.lastSeenYesterday')
  return t('presence.lastSeenOn', { date: formatDate(seen, locale, now) })
}

const ONE: Record<ActivityKind, string> = { typing: 'chat.activityTyping', voicing: 'chat.activityVoicing', sending: 'chat.activitySending' }
const MANY: Record<ActivityKind, string> = {
  typing: 'chat.activityTypingMany',
  voicing: 'chat.activityVoicingMany',
  sending: 'chat.activitySendingMany',
}

export function activityText(actors: readonly ActivityActor[], t: Translate): string {
  if (actors.length === 0) return ''
  if (actors.length === 1) return t(ONE[actors[0].kind], { name: actors[0].userName })
  const kinds = new Set(actors.map((a) => a.kind))
  const count = actors.length
  if (kinds.size === 1) return t(MANY[actors[0].kind], { count }, count)
  return t('chat.activityMany', { count }, count)
}

export interface HeaderFacts {
  teamName: string
  channelName: string
  direct: boolean
  peerName: string
  connection: 'online' | 'connecting' | 'offline'
  canCall: boolean
  liveCall: boolean
  canSetAutoDelete: boolean
}

export function headerState(f: HeaderFacts) {
  const connecting = f.connection === 'connecting'
  const heading = f.channelName || f.teamName
  return {
    connecting,
    heading,
    // Before the channel's name is known, the heading itself says it is connecting.
    headingConnecting: connecting && !f.channelName,
    statusConnecting: connecting && !!f.channelName,
    avatarName: f.direct ? f.peerName || f.channelName : heading,
    showMenu: f.canSetAutoDelete || (f.canCall && !f.liveCall),
    showJoin: f.canCall && f.liveCall,
    showCall: f.canCall && !f.liveCall,
    callsEnabled: f.connection === 'online',
  }
}
