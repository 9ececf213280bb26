// Pages of cached channel messages, newest first from disk, in ascending order; never thread replies.
import { enqueue, messageReadLane } from './cacheQueue'
import { channelStateFromRow, type ChannelState } from './channelState'
import { MESSAGE_ROW_JSON, messageFromJsonRow, type CachedMessage } from './messageRows'

export const PAGE_SIZE = 50

const NEWEST = `SELECT ${MESSAGE_ROW_JSON} AS row FROM messages WHERE channel_id = ? AND thread_root_id IS NULL ORDER BY seq DESC LIMIT ?`
const OLDER = `SELECT ${MESSAGE_ROW_JSON} AS row FROM messages WHERE channel_id = ? AND thread_root_id IS NULL AND seq < ? ORDER BY seq DESC LIMIT ?`
const STATE = 'SELECT oldest_seq, newest_seq, has_more_history FROM channel_state WHERE channel_id = ?'

export interface NewestPage {
  messages: CachedMessage[]
  state: ChannelState | null
}

export function loadNewestPage(channelId: string, limit = PAGE_SIZE): Promise<NewestPage> {
  return enqueue(
    messageReadLane(),
    async (conn, guard) => {
      // Both sent at once: the bridge answers them in order, and a read has nothing to roll back.
      const [{ values: rows }, { values: state }] = await Promise.all([
        conn.query(NEWEST, [channelId, limit], guard),
        conn.query(STATE, [channelId], guard),
      ])
      return { messages: rows.map(messageFromJsonRow).reverse(), state: channelStateFromRow(state[0]) }
    },
    { messages: [], state: null },
  )
}

export function loadOlderPage(channelId: string, belowSeq: number, limit = PAGE_SIZE): Promise<CachedMessage[]> {
  return enqueue(
    messageReadLane(),
    async (conn, guard) => {
      const { values: rows } = await conn.query(OLDER, [channelId, belowSeq, limit], guard)
      return rows.map(messageFromJsonRow).reverse()
    },
    [] as CachedMessage[],
  )
}

export function loadChannelState(channelId: string): Promise<ChannelState | null> {
  return enqueue(
    messageReadLane(),
    async (conn, guard) => channelStateFromRow((await conn.query(STATE, [channelId], guard)).values[0]),
    null as ChannelState | null,
  )
}
