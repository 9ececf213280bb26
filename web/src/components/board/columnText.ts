// A column as a plain text list, for the clipboard.
import type { Card } from '@/stores/boards/boardRecords'

/** "- " and the title per card; notes that are not blank follow on lines indented by two spaces. */
export function copyColumn(cards: readonly Pick<Card, 'title' | 'description'>[]): string {
  const lines: string[] = []
  for (const card of cards) {
    lines.push(`- ${card.title}`)
    const notes = card.description?.trim()
    if (notes) lines.push(...notes.split('\n').map((line) => `  ${line}`))
  }
  return lines.join('\n')
}
