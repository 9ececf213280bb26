/** The text of an unread count: "99+" above 99. */
export function badgeText(count: number): string {
  return count > 99 ? '99+' : String(Math.floor(count))
}

/** The first character of the trimmed name, upper-cased; "?" when empty. */
export function nameInitial(name: string | null | undefined): string {
  const first = Array.from((name ?? '').trim())[0]
  return first ? first.toUpperCase() : '?'
}
