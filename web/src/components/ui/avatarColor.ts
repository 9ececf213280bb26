export const AVATAR_PALETTE = ['#c0392b', '#0e8a5f', '#c2410c', '#b8556e', '#4466dd', '#8b5dff'] as const

export function avatarColor(name?: string | null): string {
  let sum = 0
  for (const char of name ?? '') sum += char.codePointAt(0) ?? 0
  return AVATAR_PALETTE[sum % AVATAR_PALETTE.length]
}

/** The first character of the trimmed name, upper-cased, or "?". */
export function avatarInitial(name?: string | null): string {
  const first = Array.from((name ?? '').trim())[0]
  return first ? first.toUpperCase() : '?'
}
