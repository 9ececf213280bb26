// The name filter of share destinations and search results: prefix matches first, archived items last.

export interface NamedItem {
  name: string
  is_archived?: boolean
}

export function destinationFilter<T extends NamedItem>(items: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase()
  if (!q) return [...items]
  const rank = (item: T) => (item.name.toLowerCase().startsWith(q) ? 0 : 1) + (item.is_archived ? 2 : 0)
  return items
    .filter((item) => item.name.toLowerCase().includes(q))
    .map((item, index) => ({ item, index, rank: rank(item) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map(({ item }) => item)
}
