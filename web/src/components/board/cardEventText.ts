// The activity line of a card event. Names and titles come from the service and are only ever put
// into the text as values, never read as markup.
import type { CardEvent } from '@/stores/boards/boardRecords'

type Translate = (key: string, values: Record<string, unknown>, plural?: number) => string

const KEYS: Record<string, string> = {
  created: 'board.eventCreated',
  renamed: 'board.eventRenamed',
  notes_edited: 'board.eventNotesEdited',
  assigned: 'board.eventAssigned',
  unassigned: 'board.eventUnassigned',
  moved: 'board.eventMoved',
  files_added: 'board.eventFilesAdded',
  files_removed: 'board.eventFilesRemoved',
  archived: 'board.eventArchived',
  restored: 'board.eventRestored',
}
const COUNTED = new Set(['files_added', 'files_removed'])

/** Null for a kind this client does not know: such an event is left out of the timeline. */
export function cardEventText(event: CardEvent, t: Translate): string | null {
  const key = KEYS[event.kind]
  if (!key) return null
  const gone = t('board.commentAuthorGone', {})
  const count = Number(event.to)
  const values = {
    actor: event.actor?.display_name || gone,
    name: event.subject?.display_name || gone,
    from: event.from ?? '',
    to: event.to ?? '',
    count: Number.isFinite(count) ? count : 0,
  }
  return COUNTED.has(event.kind) ? t(key, values, values.count) : t(key, values)
}
