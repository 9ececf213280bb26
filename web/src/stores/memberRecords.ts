// The team member record, its role groups, and the answer checks of the member lists.
import { isFilledText, isRecord, type Json } from './storeSupport'
import type { TeamRole } from './teamRecords'

export interface Member {
  id: string
  display_name: string
  real_name?: string | null
  phone?: string
  avatar_url: string | null
  role?: TeamRole | string
  nickname?: string
  is_active: boolean
  [key: string]: unknown
}

/** What adding a member or resetting an authenticator answers; held only in memory, never logged. */
export interface EnrolmentAnswer {
  display_name: string
  provisioning_url?: string
  backup_codes?: string[]
  [key: string]: unknown
}

/** An authenticator enrolment as the QR modal shows it. Memory only: never stored, logged or reported. */
export interface Enrolment {
  displayName: string
  url: string
  backupCodes: string[]
}

/** The enrolment of an answer; none when the answer carries no provisioning URL (an existing account). */
export function enrolmentOf(answer: unknown, fallbackName: string): Enrolment | null {
  if (!isRecord(answer) || typeof answer.provisioning_url !== 'string' || !answer.provisioning_url) return null
  const codes = Array.isArray(answer.backup_codes) ? answer.backup_codes.filter((c): c is string => typeof c === 'string') : []
  const name = typeof answer.display_name === 'string' && answer.display_name ? answer.display_name : fallbackName
  return { displayName: name, url: answer.provisioning_url, backupCodes: codes }
}

const collator = new Intl.Collator(undefined)

export function byDisplayName(a: Member, b: Member): number {
  return collator.compare(a.display_name ?? '', b.display_name ?? '')
}

export function membersWithRole(members: readonly Member[], role: TeamRole): Member[] {
  return members.filter((m) => m.role === role).sort(byDisplayName)
}

export function isMember(value: unknown): value is Member {
  return isRecord(value) && isFilledText(value.id)
}

/** The members of an answer; records without an id are logged and dropped. */
export function membersOfAnswer(answer: unknown, where: string): Member[] {
  if (!isRecord(answer) || !Array.isArray(answer.members)) throw new Error(`${where}: the answer holds no member list`)
  const members = answer.members.filter(isMember)
  if (members.length !== answer.members.length) console.warn(`[members] ignored malformed records in ${where}`)
  return members
}

export function withField(list: readonly Member[], user: string, field: keyof Member, value: unknown): Member[] {
  if (!list.some((m) => m.id === user && m[field] !== value)) return list as Member[]
  return list.map((m) => (m.id === user ? ({ ...m, [field]: value } as Member) : m))
}

export type { Json }
