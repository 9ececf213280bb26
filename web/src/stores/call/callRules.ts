// The call store's pure rules: reading the service's call records, the messages of failures, the
// network notice and when a group call rings as an invitation.
import { errorStatus, isNetworkError, parseErrorBody } from '@/services/api'
import { VIDEO_PROFILES, type VideoProfile } from '@/services/call/callLegTypes'
import { isVoiceError } from '@/services/voice/voiceError'

export interface CallPerson {
  id: string
  display_name: string
  avatar_url: string | null
}

export interface CallRecord {
  id: string
  team_id: string
  channel_id: string
  kind: 'audio' | 'video'
  state: 'ringing' | 'active' | 'ended'
  is_group: boolean
  caller_id: string
  callee_id: string | null
  caller: CallPerson | null
  callee: CallPerson | null
  callee_device: string | null
  participants: CallPerson[]
  participant_ids: string[]
  started_at: string
  rang_at: string | null
  outcome: string | null
  duration_s: number | null
}

export interface CallAnswer {
  call: CallRecord | null
  livekit: { url: string; token: string } | null
}

const text = (v: unknown) => (typeof v === 'string' ? v : '')
const textOrNull = (v: unknown) => (typeof v === 'string' && v ? v : null)

function personOf(value: unknown): CallPerson | null {
  if (!value || typeof value !== 'object') return null
  const v = value as Record<string, unknown>
  if (!text(v.id)) return null
  return { id: text(v.id), display_name: text(v.display_name), avatar_url: textOrNull(v.avatar_url) }
}

/** A call record from the service, or null when it lacks its identity. */
export function callRecordOf(value: unknown): CallRecord | null {
  if (!value || typeof value !== 'object') return null
  const v = value as Record<string, unknown>
  if (!text(v.id) || !text(v.channel_id)) return null
  const state = v.state === 'ringing' || v.state === 'active' || v.state === 'ended' ? v.state : 'ended'
  return {
    id: text(v.id),
    team_id: text(v.team_id),
    channel_id: text(v.channel_id),
    kind: v.kind === 'video' ? 'video' : 'audio',
    state,
    is_group: v.is_group === true,
    caller_id: text(v.caller_id),
    callee_id: textOrNull(v.callee_id),
    caller: personOf(v.caller),
    callee: personOf(v.callee),
    callee_device: textOrNull(v.callee_device),
    participants: Array.isArray(v.participants) ? v.participants.map(personOf).filter((p): p is CallPerson => !!p) : [],
    participant_ids: Array.isArray(v.participant_ids) ? v.participant_ids.filter((id): id is string => typeof id === 'string') : [],
    started_at: text(v.started_at),
    rang_at: textOrNull(v.rang_at),
    outcome: textOrNull(v.outcome),
    duration_s: typeof v.duration_s === 'number' ? v.duration_s : null,
  }
}

/** Only a media server address of the web's own schemes is dialled. */
export function mediaAddressAllowed(url: string): boolean {
  try {
    return ['ws:', 'wss:', 'http:', 'https:'].includes(new URL(url).protocol)
  } catch {
    return false
  }
}

export function callAnswerOf(value: unknown): CallAnswer {
  const v = value && typeof value === 'object' ? (value as Record<string, unknown>) : {}
  const media = v.livekit && typeof v.livekit === 'object' ? (v.livekit as Record<string, unknown>) : null
  const livekit = media && text(media.url) && text(media.token) ? { url: text(media.url), token: text(media.token) } : null
  return { call: callRecordOf(v.call), livekit }
}

/** What the user reads when a start, accept or join fails. */
export function callMessage(error: unknown): string {
  if (isVoiceError(error)) {
    if (error.code === 'permission-denied') return 'calls.micRequired'
    if (error.code === 'no-microphone') return 'chat.micNotFound'
    if (error.code === 'insecure-context') return 'calls.micInsecure'
    return 'calls.micFailed'
  }
  if (isNetworkError(error)) return 'errors.offline'
  const status = errorStatus(error)
  if (status === 409) return parseErrorBody(error)?.code === 'call_full' ? 'calls.full' : 'calls.alreadyInCall'
  if (status === 410) return 'calls.alreadyEnded'
  if (status === 429) return 'calls.rateLimited'
  if (status === 503) return 'calls.failed'
  if (status) return parseErrorBody(error)?.error || 'calls.failed'
  return (error instanceof Error && error.message) || 'calls.failed'
}

export function cameraMessage(error: unknown): string {
  if (isVoiceError(error)) {
    if (error.code === 'permission-denied') return 'calls.cameraRequired'
    if (error.code === 'no-microphone') return 'calls.cameraNotFound'
  }
  return 'calls.cameraFailed'
}

/** Whether a failed leave is worth sending again. */
export function leaveRetryable(error: unknown): boolean {
  const status = errorStatus(error)
  return status === 0 || status === 408 || status === 429 || status >= 500
}

export type NetworkNotice = null | 'reduced' | 'restored'

/** The notice after a profile change from `current` to `next`, given whether audio only was forced. */
export function networkNoticeFor(current: VideoProfile, next: VideoProfile, forcedAudioOnly: boolean): NetworkNotice | 'keep' {
  const at = (p: VideoProfile) => VIDEO_PROFILES.indexOf(p)
  if (next === 'audioOnly' || at(next) >= at('medium')) return null
  if (forcedAudioOnly) return 'restored'
  if (at(next) < at(current)) return 'reduced'
  return 'keep'
}

export interface InvitationFacts {
  hadLiveCall: boolean
  call: CallRecord | null
  idle: boolean
  selfId: string
  notifyLevel: string | null
}

/** A group call rings as an invitation only for its very first participant, its caller. */
export function ringsAsInvitation(f: InvitationFacts): boolean {
  const c = f.call
  return (
    !f.hadLiveCall &&
    !!c &&
    c.state !== 'ended' &&
    f.idle &&
    c.caller_id !== f.selfId &&
    c.participant_ids.length === 1 &&
    c.participant_ids[0] === c.caller_id &&
    f.notifyLevel !== 'none'
  )
}

/** "m:ss", minutes not capped. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.floor(seconds))
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`
}
