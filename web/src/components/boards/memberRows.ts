// The rows of a board's members sheet: the owner first, then the signed-in user, then the rest by name.
import type { BoardMember } from '@/stores/boards/boardRecords'

export function sortMembers(members: readonly BoardMember[], ownerId: string, userId: string, locale: string): BoardMember[] {
  const rank = (m: BoardMember) => (m.user_id === ownerId ? 0 : m.user_id === userId ? 1 : 2)
  const collator = new Intl.Collator(locale)
  return [...members].sort((a, b) => rank(a) - rank(b) || collator.compare(a.display_name, b.display_name))
}
