// Checks of what the user types on the sign-in screen; each answers the catalogue key of its
// complaint, or null when the value is fine.
import { dialCodeFor, nationalDigits } from './dialCodes'

export function phoneRule(value: string): 'login.invalidPhone' | null {
  const number = value.trim()
  const code = dialCodeFor(number)
  if (!code) return 'login.invalidPhone'
  const digits = nationalDigits(number, code).length
  return digits < code.minDigits || digits > code.maxDigits ? 'login.invalidPhone' : null
}

export function codeRule(value: string): 'login.invalidCode' | null {
  return /^\d{6}$/.test(value.trim()) ? null : 'login.invalidCode'
}

/** Digits only, at most six: what the code field keeps of typing or pasting. */
export function cleanCode(value: string): string {
  return value.replace(/\D/g, '').slice(0, 6)
}

/** A key the code field refuses: a printable non-digit without a modifier. */
export function refusesCodeKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || event.key.length > 1) return false
  return !/^\d$/.test(event.key)
}
