// Small pieces every team store shares: the signed-in user, quiet preference writes, the text a failed
// load shows, and field checks for answers and frames that come from outside.
import { errorMessage, isNetworkError, parseErrorBody } from '@/services/api'
import { getPref, removePref, setPref } from '@/services/storage/keyValueStore'
import { useAuthStore } from './auth'

export type Json = Record<string, unknown>

export function isRecord(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

export function isText(value: unknown): value is string {
  return typeof value === 'string'
}

export function isFilledText(value: unknown): value is string {
  return typeof value === 'string' && value !== ''
}

export function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value)
}

/** The signed-in user's id, or "" when nobody is signed in. */
export function signedInUserId(): string {
  const id = useAuthStore().user?.id
  return typeof id === 'string' ? id : ''
}

/** Preference reads and writes of the stores never fail their caller. */
export async function readPref(key: string): Promise<string | null> {
  try {
    return await getPref(key)
  } catch {
    return null
  }
}

export async function writePref(key: string, value: string): Promise<void> {
  await setPref(key, value).catch((error) => console.warn('[prefs] write failed', key, String(error)))
}

export async function dropPref(key: string): Promise<void> {
  await removePref(key).catch(() => undefined)
}

/** The catalogue key `errors.offline` for a lost connection, else the service's own text. */
export function loadErrorText(error: unknown): string {
  if (isNetworkError(error)) return 'errors.offline'
  return parseErrorBody(error)?.error || errorMessage(error)
}

export const teamPath = (team: string) => `/teams/${encodeURIComponent(team)}`
export const channelPath = (team: string, channel: string) => `${teamPath(team)}/channels/${encodeURIComponent(channel)}`
