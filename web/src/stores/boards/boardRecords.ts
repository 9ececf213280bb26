// The board document and the records around it, as the service sends them.

export type LabelColor = 'green' | 'yellow' | 'orange' | 'red' | 'purple' | 'blue'

export interface Attachment {
  url: string
  name: string
  size: number
  mime_type: string
  thumbnail_url?: string | null
  width?: number | null
  height?: number | null
  blur_hash?: string | null
}

export interface Assignee {
  user_id: string
  display_name: string
  avatar_url: string | null
}

export interface Mention {
  kind: 'user'
  user_id: string
  start_offset: number
  length: number
}

export interface CardSource {
  message_id: string
  channel_id: string
  thread_root_id: string | null
  sender_name: string
  content?: string | null
  voice_url?: string | null
  file_url?: string | null
  file_name?: string | null
  file_mime_type?: string | null
  file_thumbnail_url?: string | null
  attachment_count?: number | null
}

export interface Card {
  id: string
  column_id: string
  position: number
  title: string
  description: string | null
  description_mentions: Mention[]
  label_ids: string[]
  assignees: Assignee[]
  attachments: Attachment[]
  comment_count: number
  source: CardSource | null
  archived_at: string | null
  created_at: string
  updated_at: string
}

export interface Column {
  id: string
  name: string
  cards: Card[]
  archived_cards: Card[]
  archived_at?: string | null
}

export interface Label {
  id: string
  name: string
  color: LabelColor
}

export interface BackgroundImage {
  id: string
  url: string
  name: string
  size: number
  mime_type: string
  thumbnail_url: string | null
  blur_hash: string | null
  created_by?: string
}

/** What a board document and a board list item both say of a board. */
interface BoardHead {
  id: string
  team_id: string
  name: string
  created_by: string
  updated_at: string
  background_preset: string | null
  background_image: BackgroundImage | null
}

export interface Board extends BoardHead {
  labels: Label[]
  columns: Column[]
  archived_columns: Column[]
  import_progress?: { done: number; total: number } | null
}

export interface BoardListItem extends BoardHead {
  starred_at: string | null
  member_count: number
  column_count: number
  card_count: number
}

export interface BoardMember {
  user_id: string
  display_name: string
  avatar_url: string | null
}

export interface Comment {
  id: string
  card_id: string
  body: string
  mentions: Mention[]
  attachments: Attachment[]
  author: { id: string; display_name: string; avatar_url: string | null } | null
  created_at: string
  edited_at: string | null
}

export interface CardEvent {
  id: string
  kind: string
  actor: { display_name: string; avatar_url: string | null } | null
  subject: { display_name: string } | null
  from: string | null
  to: string | null
  created_at: string
}

export interface BoardEntry {
  board: Board | null
  loading: boolean
  error: string
  ready: boolean
}

/** The fields a background change sends: a preset, a library photo, or nothing for none. */
export type BackgroundBody = { preset: string } | { image_id: string } | Record<string, never>

export const isBoard = (value: unknown): value is Board =>
  typeof value === 'object' &&
  value !== null &&
  typeof (value as Board).id === 'string' &&
  Array.isArray((value as Board).columns) &&
  Array.isArray((value as Board).archived_columns)

/** Every card of a document: active and archived cards of active and archived columns. */
export function* allCards(board: Board): Generator<Card> {
  for (const column of [...board.columns, ...board.archived_columns]) {
    yield* column.cards
    yield* column.archived_cards
  }
}

export const activeCardCount = (board: Board) => board.columns.reduce((sum, column) => sum + column.cards.length, 0)

/**
 * Stable order by a list of ids; items whose id is not listed keep their relative order after the
 * listed ones.
 */
export function sortByIdOrder<T extends { id: string }>(items: readonly T[], ids: readonly string[]): T[] {
  const rank = new Map(ids.map((id, index) => [id, index]))
  const at = (item: T) => rank.get(item.id) ?? ids.length
  return items
    .map((item, index) => ({ item, index }))
    .sort((a, b) => at(a.item) - at(b.item) || a.index - b.index)
    .map(({ item }) => item)
}
