// One avatar per run of consecutive messages from one sender among the rendered rows.
import type { Message } from '../messageModel'
import { continuesGroup, isMessageRow, isSystemRow, type MessageRow } from '../messageRows'

export interface RenderedRow {
  index: number
  start: number
  end: number
}

export interface AvatarRun {
  key: string
  top: number
  height: number
  sender: Message
}

export function avatarRuns(
  items: RenderedRow[],
  rows: MessageRow[],
  selfId: string,
  alignment: 'left' | 'bubbles',
): AvatarRun[] {
  const runs: AvatarRun[] = []
  let last: { run: AvatarRun; index: number } | null = null
  for (const item of items) {
    const row = rows[item.index]
    if (!isMessageRow(row) || isSystemRow(row) || (alignment === 'bubbles' && row.sender_id === selfId)) {
      last = null
      continue
    }
    const continued = continuesGroup(rows[item.index - 1], row)
    if (last && continued && last.index === item.index - 1) {
      last.run.height = Math.max(36, item.end - 8 - last.run.top)
      last.index = item.index
      continue
    }
    const top = item.start + (continued ? 0 : 14)
    const run = { key: row.id, top, height: Math.max(36, item.end - 8 - top), sender: row }
    runs.push(run)
    last = { run, index: item.index }
  }
  return runs
}

/** The picture of a run: the message's own, else for the user's own messages (a pending one carries
 * none yet) the user's current picture, so it does not show initials until the echo arrives. */
export function runAvatarUrl(sender: Message, selfId: string, selfAvatarUrl: string | null): string | null {
  const own = (sender.sender_avatar_url as string | null | undefined) || null
  return own ?? (selfId && sender.sender_id === selfId ? selfAvatarUrl : null)
}
