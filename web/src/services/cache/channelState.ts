// Statements that keep a channel's history record; every row carries the team it belongs to.
import type { StatementItem } from './sqliteDriver'

export const MESSAGES_KEPT_PER_CHANNEL = 500

export interface ChannelState {
  oldestSeq: number | null
  newestSeq: number | null
  hasMoreHistory: boolean
}

/** Creates the channel's row, or files an older row that has no team under `teamId`. */
export function ensureChannelState(channelId: string, teamId: string, now: number): StatementItem {
  return {
    statement: `INSERT INTO channel_state (channel_id, team_id, oldest_seq, newest_seq, has_more_history, updated_at)
      VALUES (?, ?, NULL, NULL, 1, ?)
      ON CONFLICT (channel_id) DO UPDATE SET team_id = excluded.team_id WHERE channel_state.team_id IS NULL`,
    values: [channelId, teamId, now],
  }
}

/** Keeps the newest messages of the channel and brings its record up to date. */
export function trimChannel(channelId: string, now: number): StatementItem[] {
  return [
    {
      statement: `DELETE FROM messages WHERE channel_id = ? AND id NOT IN
        (SELECT id FROM messages WHERE channel_id = ? ORDER BY seq DESC LIMIT ${MESSAGES_KEPT_PER_CHANNEL})`,
      values: [channelId, channelId],
    },
    {
      statement: `UPDATE channel_state SET
        oldest_seq = (SELECT MIN(seq) FROM messages WHERE channel_id = ?),
        newest_seq = (SELECT MAX(seq) FROM messages WHERE channel_id = ?),
        has_more_history = CASE WHEN (SELECT COUNT(*) FROM messages WHERE channel_id = ?) >= ${MESSAGES_KEPT_PER_CHANNEL}
          THEN 1 ELSE has_more_history END,
        updated_at = ?
        WHERE channel_id = ?`,
      values: [channelId, channelId, channelId, now, channelId],
    },
  ]
}

export function channelStateFromRow(row: Record<string, unknown> | undefined): ChannelState | null {
  if (!row) return null
  return {
    oldestSeq: typeof row.oldest_seq === 'number' ? row.oldest_seq : null,
    newestSeq: typeof row.newest_seq === 'number' ? row.newest_seq : null,
    hasMoreHistory: row.has_more_history !== 0,
  }
}
