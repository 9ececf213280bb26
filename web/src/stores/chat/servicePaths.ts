// The service's message addresses for one team and channel.
import { withQuery } from '@/services/api/apiClient'

const part = encodeURIComponent

export function messagesPath(team: string, channel: string): string {
  return `/teams/${part(team)}/channels/${part(channel)}/messages`
}

export function messagePath(team: string, channel: string, message: string): string {
  return `${messagesPath(team, channel)}/${part(message)}`
}

export function pageQuery(
  team: string,
  channel: string,
  query: { before_seq?: number; after_seq?: number; limit?: number; order?: 'asc' },
): string {
  return withQuery(messagesPath(team, channel), query)
}

export function pinsPath(team: string, channel: string): string {
  return `/teams/${part(team)}/channels/${part(channel)}/pins`
}
