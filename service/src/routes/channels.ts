import { z } from "zod";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { badRequest, conflict, forbidden, notFound } from "../core/errors.ts";
import { newId, nowIso } from "../core/ids.ts";
import { requireMember, memberRow, isAdminRole, person, type MemberRow } from "../domain/people.ts";
import { channelRow, channelMember, requireChannelMember, requireChannelAdmin, isFixedChannel, serializeChannel, channelMemberIds, type ChannelRow } from "../domain/channels.ts";
import { postSystem } from "../domain/messages.ts";
import { readReactions } from "../domain/inboxReads.ts";

// Names count code points, 2 to 60, like the client's rule; each failure has its own code and bare text.
const NAME_RULES: [(points: number) => boolean, string, string][] = [
  [(n) => n > 0, "channel name is required", "channel_name_required"],
  [(n) => n >= 2, "channel name is too short", "channel_name_too_short"],
  [(n) => n <= 60, "channel name is too long", "channel_name_too_long"],
];
const channelName = z.string().max(1000).transform((raw) => {
  const name = raw.trim();
  const points = [...name].length;
  for (const [ok, message, code] of NAME_RULES) if (!ok(points)) throw badRequest(message, code);
  return name;
});

function nameInUse(svc: Service, teamId: string, name: string, except = "") {
  return !!svc.db.prepare("SELECT 1 FROM channels WHERE team_id = ? AND kind != 'direct' AND lower(name) = lower(?) AND id != ?").get(teamId, name, except);
}

function membersOf(svc: Service, channel: ChannelRow) {
  const rows = svc.db.prepare(`SELECT cm.user_id, cm.role, tm.nickname, tm.avatar_key, u.phone FROM channel_members cm
    JOIN team_members tm ON tm.user_id = cm.user_id AND tm.team_id = ? JOIN users u ON u.id = cm.user_id
    WHERE cm.channel_id = ? ORDER BY tm.nickname COLLATE NOCASE`).all(channel.team_id, channel.id) as { user_id: string; role: string; nickname: string; avatar_key: string | null; phone: string }[];
  return rows.map((r) => ({ user_id: r.user_id, display_name: r.nickname, phone: r.phone, avatar_url: svc.store.signedUrl(r.avatar_key), role: r.role }));
}

function membershipChanged(svc: Service, channel: ChannelRow, userId: string, action: string, extra: string[] = []) {
  const to = new Set([...channelMemberIds(svc, channel.id), ...extra]);
  svc.hub.toUsers(channel.team_id, to, { type: "channel_membership_changed", payload: { channel_id: channel.id, user_id: userId, action } });
}

// What every member sees of a channel besides its lifetime, which has its own system message.
const SHOWN_FIELDS = ["name", "description", "is_archived", "kind"] as const;
const shownFieldsChanged = (before: ChannelRow, after: ChannelRow) => SHOWN_FIELDS.some((field) => before[field] !== after[field]);

// Each other member learns of an edit through their own membership frame, which reloads their channel list.
function channelUpdated(svc: Service, channel: ChannelRow, actorId: string) {
  for (const u of channelMemberIds(svc, channel.id)) {
    if (u !== actorId) svc.hub.toUsers(channel.team_id, [u], { type: "channel_membership_changed", payload: { channel_id: channel.id, user_id: u, action: "updated" } });
  }
}

function ctxChannel(ctx: Ctx) {
  const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
  const channel = channelRow(ctx.svc, me.team_id, ctx.params.channel!);
  if (channel.kind === "direct" && !channelMember(ctx.svc, channel.id, ctx.userId)) throw notFound("Channel not found", "channel_not_found");
  return { me, channel };
}

export function registerChannelRoutes(r: Router) {
  r.get("/teams/:team/channels", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const rows = ctx.svc.db.prepare("SELECT * FROM channels WHERE team_id = ? AND kind != 'direct' ORDER BY is_default DESC, name COLLATE NOCASE").all(me.team_id) as ChannelRow[];
    return { channels: rows.map((c) => serializeChannel(ctx.svc, c, ctx.userId)) };
  });

  r.post("/teams/:team/channels", async (ctx) => {
    const body = await ctx.body(z.object({
      name: channelName, description: z.string().trim().max(500).nullish(), kind: z.enum(["standard", "announcement"]).default("standard"),
    }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    if (body.kind === "announcement" && !isAdminRole(me.role)) throw forbidden("Only admins can create announcement channels", "not_admin");
    if (nameInUse(ctx.svc, me.team_id, body.name)) throw conflict("channel name already in use", "channel_name_taken");
    const id = newId();
    const now = nowIso();
    ctx.svc.db.transaction(() => {
      ctx.svc.db.prepare("INSERT INTO channels (id, team_id, name, description, kind, created_by, created_at) VALUES (?,?,?,?,?,?,?)")
        .run(id, me.team_id, body.name, body.description || null, body.kind, ctx.userId, now);
      ctx.svc.db.prepare("INSERT INTO channel_members (channel_id, user_id, role, joined_at) VALUES (?,?,?,?)").run(id, ctx.userId, "admin", now);
    })();
    const channel = channelRow(ctx.svc, me.team_id, id);
    return { channel: serializeChannel(ctx.svc, channel, ctx.userId) };
  });

  r.put("/teams/:team/pinned-channels/order", async (ctx) => {
    const { channel_ids } = await ctx.body(z.object({ channel_ids: z.array(z.string().max(64)).max(500) }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const set = ctx.svc.db.prepare(`UPDATE channel_members SET pin_position = ?, pinned_at = COALESCE(pinned_at, ?)
      WHERE user_id = ? AND channel_id = ? AND channel_id IN (SELECT id FROM channels WHERE team_id = ?)`);
    ctx.svc.db.transaction(() => channel_ids.forEach((id, i) => set.run(i, nowIso(), ctx.userId, id, me.team_id)))();
    return null;
  });

  r.patch("/teams/:team/channels/:channel", async (ctx) => {
    const body = await ctx.body(z.object({
      name: channelName.optional(), description: z.string().trim().max(500).nullable().optional(), is_archived: z.boolean().optional(),
      auto_delete_secs: z.number().int().min(0).max(60 * 60 * 24 * 365).nullable().optional(), kind: z.enum(["standard", "announcement"]).optional(),
    }).strict());
    const { me, channel } = ctxChannel(ctx);
    const svc = ctx.svc;
    if (channel.kind === "direct") {
      if (body.name !== undefined || body.description !== undefined || body.is_archived !== undefined || body.kind !== undefined) throw badRequest("Only auto-delete can change in a direct conversation", "direct_channel");
    } else requireChannelAdmin(svc, channel, ctx.userId);
    if (body.name && nameInUse(svc, me.team_id, body.name, channel.id)) throw conflict("channel name already in use", "channel_name_taken");
    if (body.is_archived && channel.is_default) throw badRequest("The default channel cannot be archived", "default_channel");
    const next = {
      name: body.name ?? channel.name,
      description: body.description === undefined ? channel.description : body.description || null,
      is_archived: body.is_archived === undefined ? channel.is_archived : body.is_archived ? 1 : 0,
      auto_delete_secs: body.auto_delete_secs === undefined ? channel.auto_delete_secs : body.auto_delete_secs || null,
      kind: body.kind ?? channel.kind,
    };
    svc.db.prepare("UPDATE channels SET name = ?, description = ?, is_archived = ?, auto_delete_secs = ?, kind = ? WHERE id = ?")
      .run(next.name, next.description, next.is_archived, next.auto_delete_secs, next.kind, channel.id);
    const updated = channelRow(svc, me.team_id, channel.id);
    if (shownFieldsChanged(channel, updated)) channelUpdated(svc, updated, ctx.userId);
    if (body.auto_delete_secs !== undefined && (channel.auto_delete_secs ?? null) !== (updated.auto_delete_secs ?? null)) {
      postSystem(svc, updated, "auto_delete_changed", ctx.userId, ctx.userId, String(updated.auto_delete_secs ?? 0));
    }
    return { channel: serializeChannel(svc, updated, ctx.userId) };
  });

  r.delete("/teams/:team/channels/:channel", (ctx) => {
    const { me, channel } = ctxChannel(ctx);
    if (channel.kind === "direct") throw badRequest("Direct conversations cannot be deleted; hide them instead", "direct_channel");
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    if (isFixedChannel(channel)) throw badRequest("The default and announcement channels cannot be deleted", "fixed_channel");
    const members = channelMemberIds(ctx.svc, channel.id);
    ctx.svc.db.prepare("DELETE FROM channels WHERE id = ?").run(channel.id);
    for (const u of members) ctx.svc.hub.toUsers(me.team_id, [u], { type: "channel_membership_changed", payload: { channel_id: channel.id, user_id: u, action: "removed" } });
    return null;
  });

  const mine = (fn: (svc: Service, channel: ChannelRow, userId: string) => void) => (ctx: Ctx) => {
    const { channel } = ctxChannel(ctx);
    if (!channelMember(ctx.svc, channel.id, ctx.userId)) throw forbidden("You are not a member of this channel", "not_channel_member");
    fn(ctx.svc, channel, ctx.userId);
    return { channel: serializeChannel(ctx.svc, channelRow(ctx.svc, channel.team_id, channel.id), ctx.userId) };
  };
  // A new pin goes to the top, as the client shows it while the request runs: one below the smallest position, at most -1.
  r.put("/teams/:team/channels/:channel/pin", mine((svc, c, u) => {
    const min = svc.db.prepare("SELECT MIN(COALESCE(MIN(pin_position), 0), 0) FROM channel_members cm JOIN channels c ON c.id = cm.channel_id WHERE cm.user_id = ? AND c.team_id = ? AND cm.pinned_at IS NOT NULL").pluck().get(u, c.team_id) as number;
    svc.db.prepare("UPDATE channel_members SET pinned_at = COALESCE(pinned_at, ?), pin_position = COALESCE(pin_position, ?) WHERE channel_id = ? AND user_id = ?").run(nowIso(), min - 1, c.id, u);
  }));
  r.delete("/teams/:team/channels/:channel/pin", mine((svc, c, u) => {
    svc.db.prepare("UPDATE channel_members SET pinned_at = NULL, pin_position = NULL WHERE channel_id = ? AND user_id = ?").run(c.id, u);
  }));
  r.put("/teams/:team/channels/:channel/hide", mine((svc, c, u) => {
    if (c.kind !== "direct") throw badRequest("Only direct conversations can be hidden", "not_direct");
    svc.db.prepare("UPDATE channel_members SET hidden_at = ? WHERE channel_id = ? AND user_id = ?").run(nowIso(), c.id, u);
  }));
  r.delete("/teams/:team/channels/:channel/hide", mine((svc, c, u) => {
    svc.db.prepare("UPDATE channel_members SET hidden_at = NULL WHERE channel_id = ? AND user_id = ?").run(c.id, u);
  }));

  r.put("/teams/:team/channels/:channel/read", async (ctx) => {
    const { seq } = await ctx.body(z.object({ seq: z.number().int().nonnegative() }));
    const { channel } = ctxChannel(ctx);
    const cm = channelMember(ctx.svc, channel.id, ctx.userId);
    if (!cm) throw forbidden("You are not a member of this channel", "not_channel_member");
    const next = Math.max(cm.last_read_seq, Math.min(seq, channel.last_seq));
    ctx.svc.db.prepare("UPDATE channel_members SET last_read_seq = ? WHERE channel_id = ? AND user_id = ?").run(next, channel.id, ctx.userId);
    readReactions(ctx.svc.db, channel.id, ctx.userId, nowIso());
    return { last_read_seq: next };
  });

  r.put("/teams/:team/channels/:channel/notify", async (ctx) => {
    const { notify_level } = await ctx.body(z.object({ notify_level: z.enum(["all", "mentions", "none"]) }));
    const { channel } = ctxChannel(ctx);
    const r2 = ctx.svc.db.prepare("UPDATE channel_members SET notify_level = ? WHERE channel_id = ? AND user_id = ?").run(notify_level, channel.id, ctx.userId);
    if (!r2.changes) throw forbidden("You are not a member of this channel", "not_channel_member");
    return { notify_level };
  });

  r.get("/teams/:team/channels/:channel/members", (ctx) => {
    const { channel } = ctxChannel(ctx);
    return { members: membersOf(ctx.svc, channel) };
  });

  r.post("/teams/:team/channels/:channel/members", async (ctx) => {
    const { user_id } = await ctx.body(z.object({ user_id: z.string().min(1).max(64) }));
    const { me, channel } = ctxChannel(ctx);
    const svc = ctx.svc;
    if (channel.kind === "direct") throw badRequest("People cannot be added to a direct conversation", "direct_channel");
    if (channel.is_archived) throw forbidden("This channel is archived", "channel_archived");
    const target = memberRow(svc, me.team_id, user_id);
    if (!target || target.removed_at) throw notFound("Member not found", "member_not_found");
    // Anyone may join a channel; adding someone else is for channel admins, and announcers are chosen, not added.
    if (user_id !== ctx.userId) {
      requireChannelAdmin(svc, channel, ctx.userId);
      if (channel.kind === "announcement") throw badRequest("Everyone is in the announcement channel already", "announcement_channel");
    }
    const added = svc.db.prepare("INSERT OR IGNORE INTO channel_members (channel_id, user_id, role, last_read_seq, joined_at) VALUES (?,?,?,?,?)")
      .run(channel.id, user_id, "member", user_id === ctx.userId ? channel.last_seq : 0, nowIso()).changes;
    if (added) {
      postSystem(svc, channel, "member_added", ctx.userId, user_id);
      membershipChanged(svc, channel, user_id, "added");
    }
    return { members: membersOf(svc, channel) };
  });

  r.patch("/teams/:team/channels/:channel/members/:user", async (ctx) => {
    const { role } = await ctx.body(z.object({ role: z.enum(["admin", "member"]) }));
    const { channel } = ctxChannel(ctx);
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    if (channel.kind !== "announcement") throw badRequest("Roles are chosen only in announcement channels", "not_announcement_channel");
    const r2 = ctx.svc.db.prepare("UPDATE channel_members SET role = ? WHERE channel_id = ? AND user_id = ?").run(role, channel.id, ctx.params.user);
    if (!r2.changes) throw notFound("Not a member of this channel", "member_not_found");
    membershipChanged(ctx.svc, channel, ctx.params.user!, "role_changed");
    return { members: membersOf(ctx.svc, channel) };
  });

  r.delete("/teams/:team/channels/:channel/members/:user", (ctx) => {
    const { channel } = ctxChannel(ctx);
    const self = ctx.params.user === ctx.userId;
    if (channel.kind === "direct") throw badRequest("Direct conversations cannot be left; hide them instead", "direct_channel");
    if (!self) {
      requireChannelAdmin(ctx.svc, channel, ctx.userId);
      if (isFixedChannel(channel)) throw badRequest("Nobody is removed from the default or announcement channel", "fixed_channel");
    }
    if (channel.is_default && self) throw badRequest("Everyone stays in the default channel", "default_channel");
    const r2 = ctx.svc.db.prepare("DELETE FROM channel_members WHERE channel_id = ? AND user_id = ?").run(channel.id, ctx.params.user);
    if (!r2.changes) throw notFound("Not a member of this channel", "member_not_found");
    postSystem(ctx.svc, channel, self ? "member_left" : "member_removed", ctx.userId, ctx.params.user!);
    membershipChanged(ctx.svc, channel, ctx.params.user!, "removed", [ctx.params.user!]);
    return null;
  });

  r.get("/teams/:team/dms", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const rows = ctx.svc.db.prepare(`SELECT c.* FROM channels c JOIN channel_members cm ON cm.channel_id = c.id
      WHERE c.team_id = ? AND c.kind = 'direct' AND cm.user_id = ? ORDER BY c.last_seq DESC`).all(me.team_id, ctx.userId) as ChannelRow[];
    return { channels: rows.map((c) => serializeChannel(ctx.svc, c, ctx.userId)) };
  });

  r.post("/teams/:team/dms", async (ctx) => {
    const { user_id } = await ctx.body(z.object({ user_id: z.string().min(1).max(64) }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    if (user_id === ctx.userId) throw badRequest("You cannot start a conversation with yourself", "self_dm");
    const peer = memberRow(ctx.svc, me.team_id, user_id);
    if (!peer || peer.removed_at) throw notFound("Member not found", "member_not_found");
    const key = [ctx.userId, user_id].sort().join(":");
    let channel = ctx.svc.db.prepare("SELECT * FROM channels WHERE team_id = ? AND dm_key = ?").get(me.team_id, key) as ChannelRow | undefined;
    if (!channel) {
      const id = newId();
      const now = nowIso();
      ctx.svc.db.transaction(() => {
        ctx.svc.db.prepare("INSERT INTO channels (id, team_id, name, kind, created_by, created_at, dm_key) VALUES (?,?,?,?,?,?,?)")
          .run(id, me.team_id, "", "direct", ctx.userId, now, key);
        for (const u of [ctx.userId, user_id]) ctx.svc.db.prepare("INSERT INTO channel_members (channel_id, user_id, role, joined_at) VALUES (?,?,?,?)").run(id, u, "member", now);
      })();
      channel = channelRow(ctx.svc, me.team_id, id);
    }
    return { channel: serializeChannel(ctx.svc, channel, ctx.userId) };
  });
}

/** A channel whose content the caller may read: members only. */
export function ctxReadable(ctx: Ctx) {
  const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
  const { channel, membership } = requireChannelMember(ctx.svc, me.team_id, ctx.params.channel!, ctx.userId);
  return { me, channel, membership };
}

export function pageLimit(ctx: Ctx, fallback: number, max: number): number {
  const raw = ctx.query.get("limit");
  if (raw === null || raw === "") return fallback;
  const n = Number(raw);
  if (!Number.isInteger(n) || n < 1) throw badRequest("limit must be a positive whole number", "invalid_query");
  return Math.min(n, max);
}
