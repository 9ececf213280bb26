// Deletes and wipes. They run as ordered jobs, so reads asked for afterwards see their result.
import { enqueueOrdered } from './cacheQueue'
import { dropBufferedWhere, clearUpsertBuffer } from './upsertBuffer'
import type { StatementItem } from './sqliteDriver'
import { chunk, marks } from './sqlBatches'

const IDS_PER_DELETE = 999

const deleteAll = (tables: string[]): StatementItem[] =>
  tables.map((table) => ({ statement: `DELETE FROM ${table}`, values: [] }))

export async function deleteCachedMessage(messageId: string): Promise<void> {
  dropBufferedWhere((entry) => entry.message.id === messageId)
  await enqueueOrdered(
    (conn, guard) => conn.run('DELETE FROM messages WHERE id = ?', [messageId], true, guard),
    undefined,
  )
}

/** Removes the given messages and every message of the channel that has expired by `now`. */
export async function expireCachedMessages(channelId: string, ids: string[], now: number): Promise<string[]> {
  const given = new Set(ids)
  dropBufferedWhere(
    (entry) =>
      given.has(entry.message.id) ||
      (entry.channelId === channelId && isExpired(entry.message.expires_at, now)),
  )
  return enqueueOrdered(
    async (conn, guard) => {
      const { values } = await conn.query(
        `SELECT id FROM messages WHERE channel_id = ? AND expires_at IS NOT NULL
          AND julianday(expires_at) <= julianday(?)`,
        [channelId, new Date(now).toISOString()],
        guard,
      )
      const found = values.map((row) => String(row.id))
      const all = [...new Set([...found, ...ids])]
      await conn.executeSet(
        chunk(all, IDS_PER_DELETE).map((part) => ({
          statement: `DELETE FROM messages WHERE id IN (${marks(part.length)})`,
          values: part,
        })),
        true,
        guard,
      )
      return all
    },
    [] as string[],
  )
}

function isExpired(expiresAt: unknown, now: number): boolean {
  if (typeof expiresAt !== 'string') return false
  const at = Date.parse(expiresAt)
  return Number.isFinite(at) && at <= now
}

export async function forgetChannel(channelId: string): Promise<void> {
  dropBufferedWhere((entry) => entry.channelId === channelId)
  await enqueueOrdered(
    (conn, guard) =>
      conn.executeSet(
        ['messages', 'channel_state', 'folders', 'message_folder', 'file_meta'].map((table) => ({
          statement: `DELETE FROM ${table} WHERE channel_id = ?`,
          values: [channelId],
        })),
        true,
        guard,
      ),
    undefined,
  )
}

/** Sign-out: nothing of the user stays; the download index is kept for the file cache to reuse. */
export async function wipeAll(): Promise<void> {
  clearUpsertBuffer()
  await enqueueOrdered(
    (conn, guard) =>
      conn.executeSet(
        deleteAll(['messages', 'channel_state', 'folders', 'message_folder', 'file_meta', 'board_list', 'board_doc']),
        true,
        guard,
      ),
    undefined,
  )
}

/** The user left or lost a team: its channels, files, folders and boards go with it. */
export async function wipeTeam(teamId: string): Promise<void> {
  clearUpsertBuffer()
  const ofTeam = 'channel_id IN (SELECT channel_id FROM channel_state WHERE team_id = ?)'
  await enqueueOrdered(
    (conn, guard) =>
      conn.executeSet(
        [
          { statement: `DELETE FROM messages WHERE ${ofTeam}`, values: [teamId] },
          { statement: `DELETE FROM folders WHERE ${ofTeam} OR team_id = ?`, values: [teamId, teamId] },
          { statement: `DELETE FROM message_folder WHERE ${ofTeam}`, values: [teamId] },
          { statement: `DELETE FROM file_meta WHERE ${ofTeam}`, values: [teamId] },
          { statement: 'DELETE FROM board_list WHERE team_id = ?', values: [teamId] },
          { statement: 'DELETE FROM board_doc WHERE team_id = ?', values: [teamId] },
          { statement: 'DELETE FROM channel_state WHERE team_id = ?', values: [teamId] },
        ],
        true,
        guard,
      ),
    undefined,
  )
}
