// The team record as /teams answers it, and the check a stored or answered record passes.
import { isFilledText, isFiniteNumber, isRecord, isText } from './storeSupport'

export type TeamRole = 'owner' | 'admin' | 'member'

export interface Team {
  id: string
  name: string
  role: TeamRole | string
  nickname: string
  /** Unread messages in that team; the client raises it by one for each message arriving elsewhere. */
  unread?: number
  [key: string]: unknown
}

export function isTeam(value: unknown): value is Team {
  return isRecord(value) && isFilledText(value.id) && isText(value.name)
}

/** The teams of a /teams answer; null when the answer is not a list of teams at all. */
export function teamsOfAnswer(answer: unknown): Team[] | null {
  if (!isRecord(answer) || !Array.isArray(answer.teams)) return null
  const teams = answer.teams.filter(isTeam)
  if (teams.length !== answer.teams.length) console.warn('[workspaces] ignored malformed team records')
  // A list whose every record was broken is a broken answer, not a user without teams.
  if (teams.length === 0 && answer.teams.length > 0) return null
  return teams
}

export function unreadOf(team: Team): number {
  return isFiniteNumber(team.unread) ? team.unread : 0
}
