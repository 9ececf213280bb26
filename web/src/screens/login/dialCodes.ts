// The countries a number can be entered for; the first is the default.

export interface DialCode {
  code: string
  label: string
  name: string
  flag: string
  minDigits: number
  maxDigits: number
}

export const dialCodes: readonly DialCode[] = [
  { code: '+855', label: 'KH (+855)', name: 'Cambodia', flag: '🇰🇭', minDigits: 8, maxDigits: 9 },
  { code: '+66', label: 'TH (+66)', name: 'Thailand', flag: '🇹🇭', minDigits: 9, maxDigits: 9 },
  { code: '+84', label: 'VN (+84)', name: 'Vietnam', flag: '🇻🇳', minDigits: 9, maxDigits: 10 },
  { code: '+856', label: 'LA (+856)', name: 'Laos', flag: '🇱🇦', minDigits: 8, maxDigits: 10 },
  { code: '+1', label: 'US (+1)', name: 'United States', flag: '🇺🇸', minDigits: 10, maxDigits: 10 },
]

export const defaultDialCode: DialCode = dialCodes[0]

const longestFirst = [...dialCodes].sort((a, b) => b.code.length - a.code.length)

/** +855 must win over a shorter code that happens to prefix it. */
export function dialCodeFor(number: string): DialCode | null {
  return longestFirst.find((entry) => number.startsWith(entry.code)) ?? null
}

/** The rest of the number: digits only, without leading zeros. */
export function nationalDigits(number: string, code: DialCode): string {
  return number.slice(code.code.length).replace(/\D/g, '').replace(/^0+/, '')
}
