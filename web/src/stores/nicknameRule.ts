// The nickname rule, the texts its failures map to, and renaming a member inside a message.
import { errorStatus, isNetworkError, parseErrorBody } from '@/services/api'

export { renameInMessage } from '@/services/cache/renameRule'

export const NICKNAME_MIN = 2
export const NICKNAME_MAX = 32

/** Length in code points: an emoji written as two code points counts as two. */
export function validateNickname(text: string): string | null {
  const length = [...(text ?? '').trim()].length
  if (length === 0) return 'settings.nicknameRequired'
  if (length < NICKNAME_MIN) return 'settings.nicknameTooShort'
  if (length > NICKNAME_MAX) return 'settings.nicknameTooLong'
  return null
}

/** A catalogue key for the failure, or null when the caller shows the error's own text. */
export function nicknameErrorKey(error: unknown): string | null {
  if (isNetworkError(error)) return 'errors.offline'
  if (errorStatus(error) === 409 && parseErrorBody(error)?.error === 'nickname taken') return 'settings.nicknameTaken'
  return null
}
