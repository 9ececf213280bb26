// Writes of cached messages and of what hangs off them (sender names, flags, avatars).
import { enqueue } from './cacheQueue'
import { currentCacheTeam } from './cacheStatus'
import { ensureChannelState, trimChannel } from './channelState'
import { isCacheable, messageRowValues, type CachedMessage } from './messageRows'
import { renameInMessage } from './renameRule'
import { MESSAGE_COLUMNS } from './schema'
import type { Row, SqliteConnection, StatementGuard, StatementItem } from './sqliteDriver'
import { chunk, containsPattern, jsonText, rowMarks } from './sqlBatches'

export const ROWS_PER_MESSAGE_INSERT = Math.floor(999 / MESSAGE_COLUMNS.length)

const COLUMN_LIST = MESSAGE_COLUMNS.map((c) => `"${c}"`).join(', ')

function insertMessages(channelId: string, messages: CachedMessage[], now: number): StatementItem[] {
  return chunk(messages, ROWS_PER_MESSAGE_INSERT).map((rows) => ({
    statement: `INSERT OR REPLACE INTO messages (${COLUMN_LIST}) VALUES ${rowMarks(rows.length, MESSAGE_COLUMNS.length)}`,
    values: rows.flatMap((m) => messageRowValues(m, channelId, now)),
  }))
}

function storeAndTrim(channelId: string, teamId: string, messages: CachedMessage[], now: number): StatementItem[] {
  return [
    ...insertMessages(channelId, messages, now),
    ensureChannelState(channelId, teamId, now),
    ...trimChannel(channelId, now),
  ]
}

/**
 * Writes messages of one channel under the team they were fetched for. Without a known team the
 * rows could never be removed with their team, so nothing is written.
 */
export async function writeMessages(channelId: string, teamId: string | null, messages: CachedMessage[]): Promise<void> {
  const cacheable = messages.filter(isCacheable)
  if (cacheable.length === 0 || !teamId) return
  await enqueue(
    'normal',
    async (conn, guard) => {
      await conn.executeSet(storeAndTrim(channelId, teamId, cacheable, Date.now()), true, guard)
    },
    undefined,
  )
}

/** `teamId`: the team the messages were fetched for; a caller that awaited the service should pass it. */
export function upsertMessages(
  channelId: string,
  messages: CachedMessage[],
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  return writeMessages(channelId, teamId, messages)
}

/**
 * A fresh page from the service: messages of the range that it no longer holds are removed. An empty
 * page proves its range empty, so it removes too.
 */
export async function replaceSeqRange(
  channelId: string,
  lowSeq: number,
  highSeq: number,
  messages: CachedMessage[],
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  const cacheable = messages.filter(isCacheable)
  if (!teamId || !(lowSeq <= highSeq)) return
  await enqueue(
    'normal',
    async (conn, guard) => {
      const now = Date.now()
      await conn.executeSet(
        [
          {
            statement: `DELETE FROM messages WHERE channel_id = ? AND seq BETWEEN ? AND ?
              AND id NOT IN (SELECT value FROM json_each(?))`,
            values: [channelId, lowSeq, highSeq, JSON.stringify(cacheable.map((m) => m.id))],
          },
          ...(cacheable.length > 0 ? storeAndTrim(channelId, teamId, cacheable, now) : trimChannel(channelId, now)),
        ],
        true,
        guard,
      )
    },
    undefined,
  )
}

export interface ChannelStateFields {
  hasMoreHistory?: boolean
  oldestSeq?: number | null
  newestSeq?: number | null
}

export async function updateChannelState(
  channelId: string,
  fields: ChannelStateFields,
  teamId: string | null = currentCacheTeam(),
): Promise<void> {
  const sets: string[] = []
  const values: Array<number | null> = []
  if (fields.hasMoreHistory !== undefined) {
    sets.push('has_more_history = ?')
    values.push(fields.hasMoreHistory ? 1 : 0)
  }
  if (fields.oldestSeq !== undefined) {
    sets.push('oldest_seq = ?')
    values.push(fields.oldestSeq)
  }
  if (fields.newestSeq !== undefined) {
    sets.push('newest_seq = ?')
    values.push(fields.newestSeq)
  }
  if (sets.length === 0 || !teamId) return
  await enqueue(
    'normal',
    async (conn, guard) => {
      const now = Date.now()
      await conn.executeSet(
        [
          ensureChannelState(channelId, teamId, now),
          {
            statement: `UPDATE channel_state SET ${sets.join(', ')}, updated_at = ? WHERE channel_id = ?`,
            values: [...values, now, channelId],
          },
        ],
        true,
        guard,
      )
    },
    undefined,
  )
}

/**
 * The cache's one search across messages: the team's messages that quote user U or whose reactions
 * or mentions name U (a LIKE on the JSON text, narrowed by the rename rule afterwards).
 */
export async function messagesReferringTo(
  conn: SqliteConnection,
  teamId: string,
  userId: string,
  guard?: StatementGuard,
): Promise<Row[]> {
  const quoted = containsPattern(`"${userId}"`)
  const { values } = await conn.query(
    `SELECT m.id, m.reply_to, m.reactions, m.mentions,
       EXISTS (SELECT 1 FROM messages q WHERE q.id = m.reply_to_id AND q.sender_id = ?) AS quotes_user
     FROM messages m JOIN channel_state s ON s.channel_id = m.channel_id
     WHERE s.team_id = ? AND (
       EXISTS (SELECT 1 FROM messages q WHERE q.id = m.reply_to_id AND q.sender_id = ?)
       OR m.reactions LIKE ? ESCAPE '\\' OR m.mentions LIKE ? ESCAPE '\\')`,
    [userId, teamId, userId, quoted, quoted],
    guard,
  )
  return values
}

export async function renameSender(teamId: string, userId: string, name: string): Promise<void> {
  await enqueue(
    'normal',
    async (conn, guard) => {
      const rows = await messagesReferringTo(conn, teamId, userId, guard)
      const updates: StatementItem[] = []
      for (const row of rows) {
        const message = {
          reply_to: parseOrNull(row.reply_to),
          reactions: parseOrNull(row.reactions),
          mentions: parseOrNull(row.mentions),
        }
        if (!renameInMessage(message, userId, name, row.quotes_user === 1)) continue
        updates.push({
          statement: 'UPDATE messages SET reply_to = ?, reactions = ?, mentions = ? WHERE id = ?',
          values: [jsonText(message.reply_to), jsonText(message.reactions), jsonText(message.mentions), String(row.id)],
        })
      }
      await conn.executeSet(
        [
          {
            statement: `UPDATE messages SET sender_name = ? WHERE sender_id = ?
              AND channel_id IN (SELECT channel_id FROM channel_state WHERE team_id = ?)`,
            values: [name, userId, teamId],
          },
          ...updates,
        ],
        true,
        guard,
      )
    },
    undefined,
  )
}

function parseOrNull(text: unknown): unknown {
  if (typeof text !== 'string') return null
  try {
    return JSON.parse(text)
  } catch {
    return null
  }
}

export async function markSenderInactive(userId: string): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) => conn.run('UPDATE messages SET sender_is_active = 0 WHERE sender_id = ?', [userId], true, guard),
    undefined,
  )
}

export async function markPlayedFlag(messageId: string, column: 'played' | 'played_by_others'): Promise<void> {
  // The column name goes into the SQL text, so only the two known names pass.
  if (column !== 'played' && column !== 'played_by_others') return
  await enqueue(
    'normal',
    (conn, guard) => conn.run(`UPDATE messages SET ${column} = 1 WHERE id = ?`, [messageId], true, guard),
    undefined,
  )
}

export async function setSenderAvatar(userId: string, url: string | null): Promise<void> {
  await enqueue(
    'normal',
    (conn, guard) =>
      conn.run('UPDATE messages SET sender_avatar_url = ? WHERE sender_id = ?', [url, userId], true, guard),
    undefined,
  )
}
