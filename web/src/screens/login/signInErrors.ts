// The one error line of the sign-in screen: offline, a known service code, the service's own
// text, or the screen's fallback.
import { isNetworkError, parseErrorBody } from '@/services/api'

export interface Translator {
  t: (key: string) => string
  te: (key: string) => boolean
}

export function signInErrorText(error: unknown, { t, te }: Translator): string {
  if (isNetworkError(error)) return t('errors.offline')
  const body = parseErrorBody(error)
  if (body?.code && te(`login.errors.${body.code}`)) return t(`login.errors.${body.code}`)
  return body?.error || t('login.error')
}
