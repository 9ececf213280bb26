// Texts of system messages, call logs and auto-delete periods.
import { formatDuration } from './clockFormat'
import type { Translate } from './translate'

export interface CallRecord {
  is_group?: boolean
  state?: string
  kind?: string
  outcome?: string
  caller_id?: string
  duration_s?: number | null
  participant_ids?: string[] | null
}

export interface SystemMessage {
  kind?: string | null
  content?: string | null
  event_user_name?: string | null
  call?: CallRecord | null
}

export function isSystemMessage(m: SystemMessage): boolean {
  return !!m.kind && m.kind !== 'user'
}

/** Suffix by outcome: [when the viewer placed the call, when the viewer was called]. */
const OUTCOME_SUFFIX: Record<string, [string, string]> = {
  completed: ['completed', 'completed'],
  declined: ['declinedByThem', 'declinedByMe'],
  missed: ['noAnswer', 'missed'],
  cancelled: ['cancelled', 'missed'],
  busy: ['busy', 'missed'],
  unavailable: ['unavailable', 'missed'],
  failed: ['failed', 'failed'],
}

export function callLogText(call: CallRecord | null | undefined, selfId: string, t: Translate): string {
  if (!call) return t('calls.log.generic')
  const duration = formatDuration(call.duration_s ?? 0)
  if (call.is_group) {
    const count = call.participant_ids?.length ?? 0
    const key = call.state === 'ended' ? 'calls.log.groupEnded' : 'calls.log.groupLive'
    return t(key, { duration, count }, count)
  }
  const prefix = call.kind === 'video' ? 'calls.videoLog' : 'calls.log'
  const pair = OUTCOME_SUFFIX[call.outcome ?? '']
  const suffix = pair ? pair[call.caller_id === selfId ? 0 : 1] : 'generic'
  return t(`${prefix}.${suffix}`, { duration })
}

const DAY = 86400
const WEEK = 604800
const MONTH = 2592000

function unitText(value: number, unit: 'day' | 'hour', locale: string): string {
  return new Intl.NumberFormat(locale, { style: 'unit', unit, unitDisplay: 'long', maximumFractionDigits: 1 }).format(value)
}

export function autoDeleteLabel(seconds: number | null | undefined, t: Translate, locale: string): string {
  if (!seconds) return t('channels.autoDeleteOff')
  if (seconds === DAY) return t('channels.autoDeleteDay')
  if (seconds === WEEK) return t('channels.autoDeleteWeek')
  if (seconds === MONTH) return t('channels.autoDeleteMonth')
  return seconds % DAY === 0 ? unitText(seconds / DAY, 'day', locale) : unitText(seconds / 3600, 'hour', locale)
}

export function autoDeleteShortLabel(seconds: number, t: Translate): string {
  const units: Array<[number, string]> = [
    [MONTH, 'channels.autoDeleteShortMonth'],
    [WEEK, 'channels.autoDeleteShortWeek'],
    [DAY, 'channels.autoDeleteShortDay'],
  ]
  const [unit, key] = units.find(([size]) => seconds % size === 0) ?? [3600, 'channels.autoDeleteShortHour']
  const count = Math.round((seconds / unit) * 10) / 10
  return t(key, { count })
}

const SYSTEM_KEYS: Record<string, string> = {
  member_added: 'chat.systemMemberAdded',
  member_removed: 'chat.systemMemberRemoved',
  member_left: 'chat.systemMemberLeft',
}

export function systemMessageText(m: SystemMessage, t: Translate, selfId = '', locale = 'en'): string {
  if (m.kind === 'call') return callLogText(m.call, selfId, t)
  const name = m.event_user_name || t('chat.systemSomeone')
  const key = SYSTEM_KEYS[m.kind ?? '']
  if (key) return t(key, { name })
  if (m.kind !== 'auto_delete_changed') return ''
  const content = (m.content ?? '').trim()
  if (!content) return t('chat.systemAutoDeleteOff', { name })
  const seconds = Number(content)
  if (!Number.isFinite(seconds)) return ''
  return t('chat.systemAutoDeleteOn', { name, period: autoDeleteLabel(seconds, t, locale) })
}
