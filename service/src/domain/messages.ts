import type { Service } from "../app/service.ts";
import { newId, nowIso, isoAt } from "../core/ids.ts";
import { notFound } from "../core/errors.ts";
import { person } from "./people.ts";
import { callSummary, type ChannelRow } from "./channels.ts";

export interface MessageRow {
  id: string; channel_id: string; seq: number; sender_id: string; temp_id: string | null; content: string;
  created_at: string; kind: string; event_user_id: string | null; thread_root_id: string | null; reply_to_id: string | null;
  quote: number; body: string; mentions: string; link_url: string | null; link_preview: string | null;
  reply_count: number; last_reply_at: string | null; pinned_at: string | null; pinned_by: string | null;
  expires_at: string | null; call_id: string | null; folder_id: string | null; has_file: number;
}

export interface FileRef { object_id: string; name: string; size: number; mime_type: string; thumb_object_id?: string | null; width?: number | null; height?: number | null; blur_hash?: string | null }
export interface MessageBody {
  file?: FileRef;
  attachments?: (FileRef & { id: string; position: number })[];
  voice?: { object_id: string; duration: number; waveform: number[] };
  sender_lang?: string;
}
export interface Mention { kind: "user" | "card" | "everyone"; user_id?: string | null; card_id?: string | null; start_offset: number; length: number }

export function messageRow(svc: Service, channelId: string, messageId: string): MessageRow {
  const m = svc.db.prepare("SELECT * FROM messages WHERE id = ? AND channel_id = ?").get(messageId, channelId) as MessageRow | undefined;
  if (!m) throw notFound("Message not found", "message_not_found");
  return m;
}

export function reactionSummary(svc: Service, teamId: string, messageId: string, viewerId: string | null) {
  const rows = svc.db.prepare("SELECT user_id, emoji FROM reactions WHERE message_id = ? ORDER BY created_at").all(messageId) as { user_id: string; emoji: string }[];
  const byEmoji = new Map<string, string[]>();
  for (const r of rows) {
    const list = byEmoji.get(r.emoji) ?? [];
    list.push(r.user_id);
    byEmoji.set(r.emoji, list);
  }
  return [...byEmoji].map(([emoji, users]) => ({
    emoji,
    count: users.length,
    reacted: viewerId ? users.includes(viewerId) : false,
    users: users.slice(0, 3).map((u) => {
      const p = person(svc, teamId, u);
      return { id: u, name: p.display_name, avatar_url: p.avatar_url };
    }),
  }));
}

function fileFields(svc: Service, f: FileRef | undefined) {
  return {
    file_url: f ? svc.store.signedUrl(f.object_id) : null,
    file_name: f?.name ?? null,
    file_size: f?.size ?? null,
    file_mime_type: f?.mime_type ?? null,
    file_thumbnail_url: f?.thumb_object_id ? svc.store.signedUrl(f.thumb_object_id) : null,
    file_width: f?.width ?? null,
    file_height: f?.height ?? null,
    file_blur_hash: f?.blur_hash ?? null,
  };
}

export function replySummary(svc: Service, teamId: string, target: MessageRow) {
  const body = JSON.parse(target.body) as MessageBody;
  return {
    id: target.id,
    sender_name: person(svc, teamId, target.sender_id).display_name,
    content: target.content,
    voice_url: svc.store.signedUrl(body.voice?.object_id),
    file_url: svc.store.signedUrl(body.file?.object_id),
    file_name: body.file?.name ?? null,
    file_mime_type: body.file?.mime_type ?? null,
    file_thumbnail_url: body.file?.thumb_object_id ? svc.store.signedUrl(body.file.thumb_object_id) : null,
    attachment_count: body.attachments?.length ?? 0,
  };
}

export interface SerializeOptions { fresh?: boolean }

/** The message record as the client reads it, for one viewer. `fresh` skips look-ups a brand-new message cannot need. */
export function serializeMessage(svc: Service, teamId: string, m: MessageRow, viewerId: string | null, opts: SerializeOptions = {}): Record<string, unknown> {
  const body = JSON.parse(m.body) as MessageBody;
  const sender = person(svc, teamId, m.sender_id);
  const eventUser = m.event_user_id ? person(svc, teamId, m.event_user_id) : null;
  let replyTo: Record<string, unknown> | null = null;
  if (m.reply_to_id && m.quote) {
    const target = svc.db.prepare("SELECT * FROM messages WHERE id = ?").get(m.reply_to_id) as MessageRow | undefined;
    replyTo = target ? replySummary(svc, teamId, target) : null;
  }
  const mentions = (JSON.parse(m.mentions) as Mention[]).map((x) => enrichMention(svc, teamId, x));
  const out: Record<string, unknown> = {
    id: m.id, channel_id: m.channel_id, seq: m.seq, sender_id: m.sender_id, sender_name: sender.display_name,
    sender_is_active: sender.is_active, sender_avatar_url: sender.avatar_url, content: m.content, created_at: m.created_at,
    kind: m.kind, event_user_id: m.event_user_id, event_user_name: eventUser?.display_name ?? null,
    thread_root_id: m.thread_root_id, reply_to_id: m.reply_to_id, reply_to: replyTo,
    reply_count: m.reply_count, last_reply_at: m.last_reply_at,
    read_by: opts.fresh ? [] : (svc.db.prepare("SELECT user_id FROM message_reads WHERE message_id = ?").pluck().all(m.id) as string[]),
    reactions: opts.fresh ? [] : reactionSummary(svc, teamId, m.id, viewerId),
    mentions, pinned_at: m.pinned_at, pinned_by: m.pinned_by, expires_at: m.expires_at,
    link_url: m.link_url, link_preview: m.link_preview ? JSON.parse(m.link_preview) : null,
    ...fileFields(svc, body.file),
  };
  if (body.attachments) {
    out.attachments = body.attachments.map((a) => ({
      id: a.id, position: a.position, url: svc.store.signedUrl(a.object_id), name: a.name, size: a.size, mime_type: a.mime_type,
      thumbnail_url: a.thumb_object_id ? svc.store.signedUrl(a.thumb_object_id) : null, width: a.width ?? null,
      height: a.height ?? null, blur_hash: a.blur_hash ?? null,
    }));
  }
  if (body.voice) {
    out.voice_url = svc.store.signedUrl(body.voice.object_id);
    out.voice_duration = body.voice.duration;
    out.voice_waveform = body.voice.waveform;
    out.sender_lang = body.sender_lang ?? null;
    if (opts.fresh) {
      out.played = false;
      out.played_by_others = false;
    } else {
      out.played = viewerId ? !!svc.db.prepare("SELECT 1 FROM voice_plays WHERE message_id = ? AND user_id = ?").get(m.id, viewerId) : false;
      out.played_by_others = !!svc.db.prepare("SELECT 1 FROM voice_plays WHERE message_id = ? AND user_id != ?").get(m.id, m.sender_id);
    }
  }
  if (m.call_id) out.call = callSummary(svc, m.call_id);
  return out;
}

export function enrichMention(svc: Service, teamId: string, x: Mention): Record<string, unknown> {
  if (x.kind === "user" && x.user_id) {
    const p = person(svc, teamId, x.user_id);
    return { ...x, display_name: p.display_name, is_active: p.is_active };
  }
  if (x.kind === "card" && x.card_id) {
    const card = svc.db.prepare("SELECT c.title, c.board_id FROM board_cards c JOIN boards b ON b.id = c.board_id WHERE c.id = ? AND b.team_id = ?").get(x.card_id, teamId) as { title: string; board_id: string } | undefined;
    return { ...x, board_id: card?.board_id ?? null, card_title: card?.title ?? null, is_active: !!card };
  }
  return { ...x };
}

export interface NewMessage {
  channel: ChannelRow; senderId: string; content: string; tempId?: string | null; kind?: string; eventUserId?: string | null;
  threadRootId?: string | null; replyToId?: string | null; quote?: boolean; body?: MessageBody; mentions?: Mention[];
  callId?: string | null; createdAt?: string; linkUrl?: string | null;
}

/** Stores a message with the channel's next seq; a thread reply raises its root's counters. */
export function insertMessage(svc: Service, n: NewMessage): MessageRow {
  const db = svc.db;
  const createdAt = n.createdAt ?? nowIso();
  const seq = (db.prepare("UPDATE channels SET last_seq = last_seq + 1 WHERE id = ? RETURNING last_seq").pluck().get(n.channel.id) as number);
  const expiresAt = n.channel.auto_delete_secs ? isoAt(Date.parse(createdAt) + n.channel.auto_delete_secs * 1000) : null;
  const body = n.body ?? {};
  const row: MessageRow = {
    id: newId(), channel_id: n.channel.id, seq, sender_id: n.senderId, temp_id: n.tempId ?? null, content: n.content,
    created_at: createdAt, kind: n.kind ?? "user", event_user_id: n.eventUserId ?? null, thread_root_id: n.threadRootId ?? null,
    reply_to_id: n.replyToId ?? null, quote: n.quote ? 1 : 0, body: JSON.stringify(body), mentions: JSON.stringify(n.mentions ?? []),
    link_url: n.linkUrl ?? null, link_preview: null, reply_count: 0, last_reply_at: null, pinned_at: null, pinned_by: null,
    expires_at: expiresAt, call_id: n.callId ?? null, folder_id: null, has_file: body.file || body.attachments?.length ? 1 : 0,
  };
  db.prepare(`INSERT INTO messages (id, channel_id, seq, sender_id, temp_id, content, created_at, kind, event_user_id, thread_root_id,
    reply_to_id, quote, body, mentions, link_url, expires_at, call_id, has_file)
    VALUES (@id, @channel_id, @seq, @sender_id, @temp_id, @content, @created_at, @kind, @event_user_id, @thread_root_id,
    @reply_to_id, @quote, @body, @mentions, @link_url, @expires_at, @call_id, @has_file)`).run(row);
  if (row.thread_root_id) {
    db.prepare("UPDATE messages SET reply_count = reply_count + 1, last_reply_at = ? WHERE id = ?").run(createdAt, row.thread_root_id);
  }
  // The sender has read everything up to their own message.
  db.prepare("UPDATE channel_members SET last_read_seq = MAX(last_read_seq, ?), hidden_at = NULL WHERE channel_id = ? AND user_id = ?").run(seq, row.channel_id, row.sender_id);
  if (n.channel.kind === "direct") db.prepare("UPDATE channel_members SET hidden_at = NULL WHERE channel_id = ?").run(row.channel_id);
  return row;
}

/**
 * A deleted or expired message's `temp_id` stays spent: an outbox that replays the send later must
 * not bring the message back under a new id. Covers the message and, for a root, its replies.
 */
export function spendTempIds(svc: Service, messageId: string): void {
  svc.db.prepare(`INSERT OR IGNORE INTO spent_temp_ids (sender_id, temp_id)
    SELECT sender_id, temp_id FROM messages WHERE (id = ? OR thread_root_id = ?) AND temp_id IS NOT NULL`).run(messageId, messageId);
}

export function isTempIdSpent(svc: Service, senderId: string, tempId: string): boolean {
  return !!svc.db.prepare("SELECT 1 FROM spent_temp_ids WHERE sender_id = ? AND temp_id = ?").get(senderId, tempId);
}

/** Posts a system message (member added, auto-delete changed, call log) and pushes it to the channel. */
export let postSystem: (svc: Service, channel: ChannelRow, kind: string, actorId: string, eventUserId: string | null, content?: string, callId?: string | null) => MessageRow =
  () => { throw new Error("messages not wired"); };
export function setPostSystem(fn: typeof postSystem) {
  postSystem = fn;
}
