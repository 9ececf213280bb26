// How a failed load is recorded for the screens: the offline text key, the service's text, or "unknown".
import { isNetworkError, parseErrorBody } from '@/services/api/apiErrors'

export const OFFLINE = 'errors.offline'

export function loadErrorText(error: unknown): string {
  if (isNetworkError(error)) return OFFLINE
  return parseErrorBody(error)?.error || 'unknown'
}
