// When an inbox item counts as unread. A mention or thread reply is unread while its message is:
// above the user's read position in the channel. A reaction is an event of its own: it stays new
// until the user reads the channel after it, however long ago the reacted message itself was read.
import type { Db } from "../core/db.ts";

export function inboxItemUnread(item: { kind: string; seq: number; last_read_seq: number; read_at: string | null }): boolean {
  return item.kind === "reaction" ? item.read_at === null : item.seq > item.last_read_seq;
}

/** A read mark of the channel: the reactions in it up to now have been seen. */
export function readReactions(db: Db, channelId: string, userId: string, at: string): void {
  db.prepare("UPDATE inbox SET read_at = ? WHERE user_id = ? AND channel_id = ? AND kind = 'reaction' AND read_at IS NULL AND event_at <= ?")
    .run(at, userId, channelId, at);
}
