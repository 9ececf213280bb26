// The people filter: a name that starts with the query first, then one that contains it, then a phone match.
export interface FilterableMember {
  display_name?: string | null
  phone?: string | null
}

export function memberFilter<T extends FilterableMember>(members: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...members]
  const ranked: Array<{ member: T; rank: number; order: number }> = []
  members.forEach((member, order) => {
    const name = (member.display_name ?? '').toLowerCase()
    const at = name.indexOf(q)
    if (at < 0 && !(member.phone ?? '').toLowerCase().includes(q)) return
    ranked.push({ member, rank: at === 0 ? 0 : at > 0 ? 1 : 2, order })
  })
  return ranked.sort((a, b) => a.rank - b.rank || a.order - b.order).map((r) => r.member)
}
