// The user's sign-in sessions as the service lists them (a bare list; a {sessions} wrapper is read too).
import { isFilledText, isRecord } from '@/stores/storeSupport'

export interface SignInSession {
  id: string
  current: boolean
  platform: string
  user_agent: string
  created_at: string | null
  last_seen_at: string | null
}

const textOr = (value: unknown, fallback: string | null) => (typeof value === 'string' ? value : fallback)

export function sessionsOf(answer: unknown): SignInSession[] {
  const list = Array.isArray(answer) ? answer : isRecord(answer) && Array.isArray(answer.sessions) ? answer.sessions : null
  if (!list) throw new Error('/sessions: the answer holds no session list')
  return list.filter((s) => isRecord(s) && isFilledText(s.id)).map((s) => ({
    id: s.id,
    current: s.current === true,
    platform: textOr(s.platform, '') ?? '',
    user_agent: textOr(s.user_agent, '') ?? '',
    created_at: textOr(s.created_at, null),
    last_seen_at: textOr(s.last_seen_at, null),
  }))
}
