import { z } from "zod";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { badRequest, forbidden, notFound } from "../core/errors.ts";
import { nowIso } from "../core/ids.ts";
import { requireMember, person } from "../domain/people.ts";
import { channelMemberIds, requireChannelAdmin, type ChannelRow } from "../domain/channels.ts";
import { insertMessage, messageRow, serializeMessage, reactionSummary, setPostSystem, spendTempIds, type MessageRow } from "../domain/messages.ts";
import { deleteRefusal } from "../domain/deleteRule.ts";
import { inboxItemUnread, readReactions } from "../domain/inboxReads.ts";
import { composeMessage, mentionSchema, MAX_CONTENT } from "../domain/compose.ts";
import { pushNewMessage, pushToChannel } from "../realtime/fanout.ts";
import { ctxReadable, pageLimit } from "./channels.ts";

setPostSystem((svc, channel, kind, actorId, eventUserId, content = "", callId = null) => {
  const row = svc.db.transaction(() => insertMessage(svc, { channel, senderId: actorId, content, kind, eventUserId, callId }))();
  pushNewMessage(svc, channel, row);
  return row;
});

function seqParam(ctx: Ctx, name: string): number | null {
  const raw = ctx.query.get(name);
  if (raw === null || raw === "") return null;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 0) throw badRequest(`${name} must be a whole number`, "invalid_query");
  return n;
}

const ser = (svc: Service, channel: ChannelRow, viewer: string) => (m: MessageRow) => serializeMessage(svc, channel.team_id, m, viewer);

function pinnedList(svc: Service, channelId: string) {
  return svc.db.prepare("SELECT id AS message_id, pinned_at, pinned_by FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL ORDER BY pinned_at DESC").all(channelId);
}

function target(ctx: Ctx) {
  const r = ctxReadable(ctx);
  return { ...r, message: messageRow(ctx.svc, r.channel.id, ctx.params.message!) };
}

export function registerMessageRoutes(r: Router) {
  r.get("/teams/:team/channels/:channel/messages", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const limit = pageLimit(ctx, 50, 200);
    const before = seqParam(ctx, "before_seq");
    const after = seqParam(ctx, "after_seq");
    const asc = ctx.query.get("order") === "asc";
    const lo = after ?? -1;
    const hi = before ?? Number.MAX_SAFE_INTEGER;
    const rows = ctx.svc.db.prepare(`SELECT * FROM messages WHERE channel_id = ? AND seq > ? AND seq < ? ORDER BY seq ${asc ? "ASC" : "DESC"} LIMIT ?`)
      .all(channel.id, lo, hi, limit + 1) as MessageRow[];
    const page = rows.slice(0, limit);
    let hasMore: boolean;
    if (asc) hasMore = rows.length > limit;
    else {
      // Newest first: more means older messages of the asked range exist below this page.
      const lowest = page.length ? page[page.length - 1]!.seq : hi;
      hasMore = !!ctx.svc.db.prepare("SELECT 1 FROM messages WHERE channel_id = ? AND seq > ? AND seq < ? LIMIT 1").get(channel.id, lo, lowest);
    }
    return { messages: page.map(ser(ctx.svc, channel, ctx.userId)), has_more: hasMore };
  });

  r.post("/teams/:team/channels/:channel/messages", async (ctx) => {
    const body = await ctx.body(z.object({ content: z.string().max(MAX_CONTENT), mentions: z.array(mentionSchema).max(100).nullish() }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const { row, channel } = composeMessage(ctx.svc, me.team_id, ctx.userId, { channel_id: ctx.params.channel!, content: body.content, mentions: body.mentions });
    return serializeMessage(ctx.svc, channel.team_id, row, ctx.userId);
  });

  r.get("/teams/:team/channels/:channel/pins", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const rows = ctx.svc.db.prepare("SELECT * FROM messages WHERE channel_id = ? AND pinned_at IS NOT NULL ORDER BY pinned_at DESC").all(channel.id) as MessageRow[];
    return { messages: rows.map(ser(ctx.svc, channel, ctx.userId)) };
  });

  r.get("/teams/:team/channels/:channel/messages/:message", (ctx) => {
    const { channel, message } = target(ctx);
    return serializeMessage(ctx.svc, channel.team_id, message, ctx.userId);
  });

  r.get("/teams/:team/channels/:channel/messages/:message/context", (ctx) => {
    const { channel, message } = target(ctx);
    const limit = pageLimit(ctx, 25, 100);
    const q = (op: string, order: string) => ctx.svc.db.prepare(`SELECT * FROM messages WHERE channel_id = ? AND thread_root_id IS NULL AND seq ${op} ? ORDER BY seq ${order} LIMIT ?`)
      .all(channel.id, message.seq, limit + 1) as MessageRow[];
    const before = q("<", "DESC");
    const after = q(">", "ASC");
    const s = ser(ctx.svc, channel, ctx.userId);
    return {
      message: s(message), before: before.slice(0, limit).reverse().map(s), after: after.slice(0, limit).map(s),
      has_more_before: before.length > limit, has_more_after: after.length > limit,
    };
  });

  r.get("/teams/:team/channels/:channel/messages/:message/thread", (ctx) => {
    const { channel, message } = target(ctx);
    if (message.thread_root_id) throw notFound("Thread not found", "thread_not_found");
    const limit = pageLimit(ctx, 50, 200);
    const before = seqParam(ctx, "before_seq") ?? Number.MAX_SAFE_INTEGER;
    const rows = ctx.svc.db.prepare("SELECT * FROM messages WHERE thread_root_id = ? AND seq < ? ORDER BY seq DESC LIMIT ?").all(message.id, before, limit + 1) as MessageRow[];
    const s = ser(ctx.svc, channel, ctx.userId);
    return { root: s(message), replies: rows.slice(0, limit).map(s), has_more: rows.length > limit };
  });

  r.post("/teams/:team/channels/:channel/messages/:message/read", (ctx) => {
    const { channel, message } = target(ctx);
    readReactions(ctx.svc.db, channel.id, ctx.userId, nowIso());
    if (message.sender_id === ctx.userId) return null;
    const added = ctx.svc.db.prepare("INSERT OR IGNORE INTO message_reads (message_id, user_id, at) VALUES (?,?,?)").run(message.id, ctx.userId, nowIso()).changes;
    ctx.svc.db.prepare("UPDATE channel_members SET last_read_seq = MAX(last_read_seq, ?) WHERE channel_id = ? AND user_id = ?").run(message.seq, channel.id, ctx.userId);
    if (added) pushToChannel(ctx.svc, channel, "read_receipt", { channel_id: channel.id, message_id: message.id, user_id: ctx.userId });
    return null;
  });

  r.post("/teams/:team/channels/:channel/messages/:message/played", (ctx) => {
    const { channel, message } = target(ctx);
    if (!JSON.parse(message.body).voice) throw badRequest("Not a voice note", "not_voice");
    const added = ctx.svc.db.prepare("INSERT OR IGNORE INTO voice_plays (message_id, user_id, at) VALUES (?,?,?)").run(message.id, ctx.userId, nowIso()).changes;
    if (added) {
      const p = { channel_id: channel.id, message_id: message.id };
      ctx.svc.hub.toUsers(channel.team_id, [ctx.userId], { type: "voice_played", payload: p });
      if (message.sender_id !== ctx.userId) ctx.svc.hub.toUsers(channel.team_id, [message.sender_id], { type: "voice_heard", payload: p });
    }
    return null;
  });

  r.post("/teams/:team/voice_plays/lookup", async (ctx) => {
    const { message_ids } = await ctx.body(z.object({ message_ids: z.array(z.string().max(64)).max(500) }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const played: string[] = [];
    const byOthers: string[] = [];
    const inTeam = ctx.svc.db.prepare("SELECT m.sender_id FROM messages m JOIN channels c ON c.id = m.channel_id JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id = ? WHERE m.id = ? AND c.team_id = ?");
    const mine = ctx.svc.db.prepare("SELECT 1 FROM voice_plays WHERE message_id = ? AND user_id = ?");
    const others = ctx.svc.db.prepare("SELECT 1 FROM voice_plays WHERE message_id = ? AND user_id != ?");
    for (const id of message_ids) {
      const row = inTeam.get(ctx.userId, id, me.team_id) as { sender_id: string } | undefined;
      if (!row) continue;
      if (mine.get(id, ctx.userId)) played.push(id);
      if (row.sender_id === ctx.userId && others.get(id, ctx.userId)) byOthers.push(id);
    }
    return { played, played_by_others: byOthers };
  });

  r.delete("/teams/:team/channels/:channel/messages/:message", (ctx) => {
    const { me, channel, membership, message } = target(ctx);
    const refusal = deleteRefusal({
      own: message.sender_id === ctx.userId,
      ageSecs: (Date.now() - Date.parse(message.created_at)) / 1000,
      windowSecs: ctx.svc.settings.deleteWindowSecs,
      teamRole: me.role,
      channelRole: membership.role,
    });
    if (refusal) throw forbidden(refusal === "delete_window_passed" ? "This message is too old to delete" : "You can only delete your own messages", refusal);
    ctx.svc.db.transaction(() => {
      spendTempIds(ctx.svc, message.id);
      ctx.svc.db.prepare("DELETE FROM messages WHERE id = ?").run(message.id);
      if (message.thread_root_id) ctx.svc.db.prepare("UPDATE messages SET reply_count = MAX(reply_count - 1, 0) WHERE id = ?").run(message.thread_root_id);
      else ctx.svc.db.prepare("DELETE FROM messages WHERE thread_root_id = ?").run(message.id);
      ctx.svc.db.prepare("DELETE FROM inbox WHERE message_id = ?").run(message.id);
    })();
    pushToChannel(ctx.svc, channel, "message_deleted", { channel_id: channel.id, message_id: message.id, thread_root_id: message.thread_root_id });
    if (message.pinned_at) pushToChannel(ctx.svc, channel, "message_pinned", { channel_id: channel.id, pinned: pinnedList(ctx.svc, channel.id) });
    return null;
  });

  const reacted = (ctx: Ctx, emoji: string | null) => {
    const { channel, message } = target(ctx);
    const svc = ctx.svc;
    if (emoji) {
      svc.db.prepare("INSERT INTO reactions (message_id, user_id, emoji, created_at) VALUES (?,?,?,?) ON CONFLICT(message_id, user_id) DO UPDATE SET emoji = excluded.emoji, created_at = excluded.created_at")
        .run(message.id, ctx.userId, emoji, nowIso());
      if (message.sender_id !== ctx.userId) {
        svc.db.prepare("DELETE FROM inbox WHERE kind = 'reaction' AND message_id = ? AND actor_id = ?").run(message.id, ctx.userId);
        svc.db.prepare("INSERT INTO inbox (team_id, user_id, kind, event_at, channel_id, actor_id, message_id, emoji) VALUES (?,?,?,?,?,?,?,?)")
          .run(channel.team_id, message.sender_id, "reaction", nowIso(), channel.id, ctx.userId, message.id, emoji);
      }
    } else {
      svc.db.prepare("DELETE FROM reactions WHERE message_id = ? AND user_id = ?").run(message.id, ctx.userId);
      svc.db.prepare("DELETE FROM inbox WHERE kind = 'reaction' AND message_id = ? AND actor_id = ?").run(message.id, ctx.userId);
    }
    const actorName = person(svc, channel.team_id, ctx.userId).display_name;
    svc.hub.toUsers(channel.team_id, channelMemberIds(svc, channel.id), (viewer) => ({
      type: "message_reactions",
      payload: {
        channel_id: channel.id, message_id: message.id, reactions: reactionSummary(svc, channel.team_id, message.id, viewer),
        actor_id: ctx.userId, ...(emoji ? { actor_emoji: emoji } : {}), actor_name: actorName, message_author_id: message.sender_id,
        thread_root_id: message.thread_root_id,
      },
    }));
    return null;
  };
  r.put("/teams/:team/channels/:channel/messages/:message/reaction", async (ctx) => {
    const { emoji } = await ctx.body(z.object({ emoji: z.string().min(1).max(32) }));
    return reacted(ctx, emoji);
  });
  r.delete("/teams/:team/channels/:channel/messages/:message/reaction", (ctx) => reacted(ctx, null));

  r.get("/teams/:team/channels/:channel/messages/:message/reactions", (ctx) => {
    const { channel, message } = target(ctx);
    const rows = ctx.svc.db.prepare("SELECT user_id, emoji FROM reactions WHERE message_id = ? ORDER BY created_at").all(message.id) as { user_id: string; emoji: string }[];
    const by = new Map<string, { id: string; name: string; avatar_url: string | null }[]>();
    for (const r2 of rows) {
      const p = person(ctx.svc, channel.team_id, r2.user_id);
      by.set(r2.emoji, [...(by.get(r2.emoji) ?? []), { id: r2.user_id, name: p.display_name, avatar_url: p.avatar_url }]);
    }
    return { reactions: [...by].map(([emoji, users]) => ({ emoji, count: users.length, users })) };
  });

  const pin = (ctx: Ctx, on: boolean) => {
    const { channel, message } = target(ctx);
    if (message.thread_root_id) throw badRequest("Thread replies cannot be pinned", "thread_reply");
    ctx.svc.db.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?").run(on ? message.pinned_at ?? nowIso() : null, on ? message.pinned_by ?? ctx.userId : null, message.id);
    pushToChannel(ctx.svc, channel, "message_pinned", { channel_id: channel.id, pinned: pinnedList(ctx.svc, channel.id) });
    return null;
  };
  r.put("/teams/:team/channels/:channel/messages/:message/pin", (ctx) => pin(ctx, true));
  r.delete("/teams/:team/channels/:channel/messages/:message/pin", (ctx) => pin(ctx, false));

  r.post("/teams/:team/channels/:channel/messages/:message/folder", async (ctx) => {
    const { folder_id } = await ctx.body(z.object({ folder_id: z.string().max(64).nullable() }));
    const { channel, message } = target(ctx);
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    if (folder_id && !ctx.svc.db.prepare("SELECT 1 FROM folders WHERE id = ? AND channel_id = ?").get(folder_id, channel.id)) throw notFound("Folder not found", "folder_not_found");
    ctx.svc.db.prepare("UPDATE messages SET folder_id = ? WHERE id = ?").run(folder_id, message.id);
    return null;
  });

  r.get("/teams/:team/mentions", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const kind = ctx.query.get("kind");
    if (kind && !["mention", "reaction", "thread_reply"].includes(kind)) throw badRequest("kind must be mention, reaction or thread_reply", "invalid_query");
    const limit = pageLimit(ctx, 30, 100);
    const before = ctx.query.get("before");
    const beforeId = Number(ctx.query.get("before_id") ?? "") || Number.MAX_SAFE_INTEGER;
    const rows = ctx.svc.db.prepare(`SELECT i.*, m.seq, m.thread_root_id, m.content, m.mentions, m.body, c.name AS channel_name, c.kind AS channel_kind, cm.last_read_seq
      FROM inbox i JOIN messages m ON m.id = i.message_id JOIN channels c ON c.id = i.channel_id
      JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id = i.user_id
      WHERE i.team_id = @team AND i.user_id = @user AND (@kind IS NULL OR i.kind = @kind)
        AND (@before IS NULL OR i.event_at < @before OR (i.event_at = @before AND i.cursor_id < @beforeId))
      ORDER BY i.event_at DESC, i.cursor_id DESC LIMIT @limit`)
      .all({ team: me.team_id, user: ctx.userId, kind: kind || null, before: before || null, beforeId, limit: limit + 1 }) as any[];
    const items = rows.slice(0, limit).map((i) => {
      const actor = person(ctx.svc, me.team_id, i.actor_id);
      const body = JSON.parse(i.body);
      return {
        cursor_id: String(i.cursor_id), kind: i.kind, event_at: i.event_at, is_unread: inboxItemUnread(i), channel_id: i.channel_id,
        channel_name: i.channel_kind === "direct" ? actor.display_name : i.channel_name, is_direct: i.channel_kind === "direct",
        actor_id: i.actor_id, actor_name: actor.display_name, actor_avatar_url: actor.avatar_url, message_id: i.message_id,
        thread_root_id: i.thread_root_id, emoji: i.emoji, content: i.content, mentions: JSON.parse(i.mentions),
        file_url: ctx.svc.store.signedUrl(body.file?.object_id), file_name: body.file?.name ?? null, file_mime_type: body.file?.mime_type ?? null,
        file_thumbnail_url: ctx.svc.store.signedUrl(body.file?.thumb_object_id), voice_url: ctx.svc.store.signedUrl(body.voice?.object_id),
        voice_duration: body.voice?.duration ?? null, attachment_count: body.attachments?.length ?? 0,
      };
    });
    return { items, has_more: rows.length > limit };
  });
}
