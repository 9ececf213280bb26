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
