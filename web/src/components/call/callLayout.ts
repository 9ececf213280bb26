// The call screen's pure choices: which stage shows, how large the grid is, the status line and
// the button of a call-log row.
import type { CallParticipant } from '@/services/call/callLegTypes'
import type { CallPhase } from '@/stores/call/callStore'
import { clockText } from '@/stores/call/callRules'

/** Columns (= rows) of the grid for a number of participants; more than 16 scroll in four columns. */
export function gridSize(count: number): number {
  if (count <= 1) return 1
  if (count === 2) return 1
  if (count <= 4) return 2
  if (count <= 9) return 3
  return 4
}

export type Stage = 'presentation' | 'grid' | 'main' | 'avatar'

export interface StageFacts {
  phase: CallPhase
  isGroup: boolean
  presenter: CallParticipant | null
  participants: CallParticipant[]
  swapped: boolean
}

export const isLive = (phase: CallPhase) => phase === 'active' || phase === 'reconnecting'

export function stageOf(f: StageFacts): { stage: Stage; main: CallParticipant | null; self: CallParticipant | null; canSwap: boolean } {
  const live = isLive(f.phase)
  if (live && f.presenter) return { stage: 'presentation', main: null, self: null, canSwap: false }
  if (f.isGroup && (live || f.phase === 'connecting')) return { stage: 'grid', main: null, self: null, canSwap: false }
  const remote = f.participants.find((p) => !p.isLocal) ?? null
  const local = f.participants.find((p) => p.isLocal) ?? null
  const canSwap = live && !!remote?.videoTrack && !!local?.videoTrack
  const mainCandidate = live ? (f.swapped && canSwap ? local : remote) : null
  const main = mainCandidate?.videoTrack ? mainCandidate : null
  const otherOfMain = main === local ? remote : local
  const self = otherOfMain?.videoTrack ? otherOfMain : null
  return { stage: main ? 'main' : 'avatar', main, self, canSwap }
}

export interface StatusFacts {
  phase: CallPhase
  rang: boolean
  invitedBy: string | null
  incomingKind: string
  elapsed: number
  endedText: string
}

/** The status line: a catalogue key with its values, or a ready text. */
export function statusLine(f: StatusFacts): { key: string; named?: Record<string, string> } | { text: string } {
  switch (f.phase) {
    case 'outgoing':
      return { key: f.rang ? 'calls.ringing' : 'calls.calling' }
    case 'incoming':
      if (f.invitedBy !== null) return { key: 'calls.huddleIncoming', named: { name: f.invitedBy } }
      return { key: f.incomingKind === 'video' ? 'calls.incomingVideo' : 'calls.incoming' }
    case 'connecting':
      return { key: 'calls.connecting' }
    case 'active':
      return { text: clockText(f.elapsed) }
    case 'reconnecting':
      return { key: 'calls.reconnecting' }
    case 'ended':
      return { text: f.endedText }
    default:
      return { text: '' }
  }
}

export interface LogRowFacts {
  isGroup: boolean
  state: string
  outcome: string | null
  placedBySelf: boolean
  isCurrentCall: boolean
  callable: boolean
}

/** The button of a call-log row, if any. */
export function logRowAction(f: LogRowFacts): 'join' | 'callAgain' | 'callBack' | null {
  if (!f.callable) return null
  if (f.isGroup) return f.state !== 'ended' && !f.isCurrentCall ? 'join' : null
  return f.placedBySelf && f.outcome !== 'completed' ? 'callAgain' : 'callBack'
}

/** A direct call the user did not place that never got through. */
export function isMissedMark(f: Pick<LogRowFacts, 'isGroup' | 'outcome' | 'placedBySelf'>): boolean {
  return !f.isGroup && !f.placedBySelf && ['missed', 'cancelled', 'busy', 'unavailable'].includes(f.outcome ?? '')
}

/** 12-hour clock: "12:05 AM", "1:07 PM". */
export function twelveHour(date: Date): string {
  const h = date.getHours()
  const hour = h % 12 === 0 ? 12 : h % 12
  return `${hour}:${String(date.getMinutes()).padStart(2, '0')} ${h < 12 ? 'AM' : 'PM'}`
}
