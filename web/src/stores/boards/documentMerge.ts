// How a new board document takes over what the previous one already had: signed URLs that are still
// good (so rendered images and cached files keep their address) and whole unchanged columns, cards and
// labels (so views only render what changed).
import { presignedExpiry } from '@/services/upload'
import { allCards, type Board, type Card, type Column } from './boardRecords'

const FRESH_MARGIN_MS = 300_000

type UrlHolder = Record<string, unknown>

/** Every object of a document with URL fields, with the names of those fields. */
function urlHolders(board: Board): Array<[UrlHolder, readonly string[]]> {
  const holders: Array<[UrlHolder, readonly string[]]> = []
  for (const card of allCards(board)) {
    for (const attachment of card.attachments ?? []) holders.push([attachment as unknown as UrlHolder, ['url', 'thumbnail_url']])
    for (const assignee of card.assignees ?? []) holders.push([assignee as unknown as UrlHolder, ['avatar_url']])
    if (card.source) holders.push([card.source as unknown as UrlHolder, ['voice_url', 'file_url', 'file_thumbnail_url']])
  }
  if (board.background_image) holders.push([board.background_image as unknown as UrlHolder, ['url', 'thumbnail_url']])
  return holders
}

const withoutQuery = (url: string) => url.split('?', 1)[0]

export function keepFreshSignedUrls(next: Board, previous: Board, now = Date.now()): void {
  const fresh = new Map<string, string>()
  for (const [holder, fields] of urlHolders(previous)) {
    for (const field of fields) {
      const url = holder[field]
      if (typeof url !== 'string' || !url) continue
      const expiry = presignedExpiry(url)
      if (expiry !== null && expiry - now > FRESH_MARGIN_MS) fresh.set(withoutQuery(url), url)
    }
  }
  if (fresh.size === 0) return
  for (const [holder, fields] of urlHolders(next)) {
    for (const field of fields) {
      const url = holder[field]
      if (typeof url !== 'string' || !url) continue
      const kept = fresh.get(withoutQuery(url))
      if (kept) holder[field] = kept
    }
  }
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b)

function reuseCards(cards: Card[], previous: Map<string, Card>): Card[] {
  return cards.map((card) => {
    const old = previous.get(card.id)
    return old && same(old, card) ? old : card
  })
}

export function reuseUnchangedParts(next: Board, previous: Board): void {
  if (previous.labels && same(previous.labels, next.labels)) next.labels = previous.labels
  const oldColumns = new Map<string, Column>()
  for (const column of [...previous.columns, ...previous.archived_columns]) oldColumns.set(column.id, column)
  const oldCards = new Map<string, Card>()
  for (const card of allCards(previous)) oldCards.set(card.id, card)
  const reuse = (columns: Column[]) =>
    columns.map((column) => {
      const old = oldColumns.get(column.id)
      if (old && same(old, column)) return old
      column.cards = reuseCards(column.cards, oldCards)
      column.archived_cards = reuseCards(column.archived_cards, oldCards)
      return column
    })
  next.columns = reuse(next.columns)
  next.archived_columns = reuse(next.archived_columns)
}
