// The text a failed change shows: the offline text for a lost connection, else the service's own
// message, else the screen's fallback.
import { errorMessage, isNetworkError, parseErrorBody } from '@/services/api'

export function failureText(error: unknown, t: (key: string) => string, fallbackKey: string): string {
  if (isNetworkError(error)) return t('errors.offline')
  return parseErrorBody(error)?.error || errorMessage(error) || t(fallbackKey)
}
