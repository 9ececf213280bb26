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
export interface Enrolment {
  display_name: string
  provisioning_url?: string
  backup_codes?: string[]
  [key: string]: unknown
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
