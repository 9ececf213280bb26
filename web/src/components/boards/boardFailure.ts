// The text a failed board operation shows: a limit's own text on a conflict, offline, else the service's
// own message, else the fallback.
import { errorMessage, errorStatus, isNetworkError } from '@/services/api'

type Translate = (key: string) => string

/** The `error` text of a service answer; an answer without one (a proxy's page, "{}") has none. */
function serviceMessage(error: unknown): string {
  try {
    const body: unknown = JSON.parse(errorMessage(error))
    const text = body && typeof body === 'object' ? (body as { error?: unknown }).error : undefined
    return typeof text === 'string' ? text.trim() : ''
  } catch {
    return ''
  }
}

export function failureText(t: Translate, error: unknown, fallbackKey: string, limitKey?: string): string {
  if (limitKey && errorStatus(error) === 409) return t(limitKey)
  if (isNetworkError(error)) return t('errors.offline')
  return serviceMessage(error) || t(fallbackKey)
}
