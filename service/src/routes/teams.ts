import { z } from "zod";
import { rmSync } from "node:fs";
import { join } from "node:path";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { badRequest, conflict, forbidden, notFound } from "../core/errors.ts";
import { nowIso } from "../core/ids.ts";
import { requireMember, requireAdmin, memberRow, person, teamRow, type MemberRow } from "../domain/people.ts";
import { phoneSchema, beginEnrolment, createUser } from "./auth.ts";
import { channelMemberIds, type ChannelRow } from "../domain/channels.ts";
import { postSystem } from "../domain/messages.ts";

const nickname = z.string().trim().min(2, "nickname must be 2 to 32 characters").max(32, "nickname must be 2 to 32 characters")
  .refine((s) => [...s].length <= 32, "nickname must be 2 to 32 characters");

function nicknameTaken(svc: Service, teamId: string, name: string, exceptUser?: string) {
  return !!svc.db.prepare("SELECT 1 FROM team_members WHERE team_id = ? AND removed_at IS NULL AND lower(nickname) = lower(?) AND user_id != ?")
    .get(teamId, name, exceptUser ?? "");
}

function serializeMember(svc: Service, m: MemberRow, viewer: MemberRow) {
  const u = svc.db.prepare("SELECT phone, real_name FROM users WHERE id = ?").get(m.user_id) as { phone: string; real_name: string | null };
  const out: Record<string, unknown> = {
    id: m.user_id, display_name: m.nickname, nickname: m.nickname, phone: u.phone, avatar_url: svc.store.signedUrl(m.avatar_key),
    role: m.role, is_active: !m.removed_at,
  };
  // Only the owner sees real names.
  if (viewer.role === "owner" && u.real_name) out.real_name = u.real_name;
  return out;
}

export function addToDefaultChannels(svc: Service, teamId: string, userId: string) {
  const defaults = svc.db.prepare("SELECT * FROM channels WHERE team_id = ? AND is_default = 1").all(teamId) as ChannelRow[];
  for (const c of defaults) {
    svc.db.prepare("INSERT OR IGNORE INTO channel_members (channel_id, user_id, role, last_read_seq, joined_at) VALUES (?,?,?,?,?)")
      .run(c.id, userId, "member", c.last_seq, nowIso());
  }
  return defaults;
}

export function registerTeamRoutes(r: Router) {
  r.get("/teams", (ctx) => {
    const rows = ctx.svc.db.prepare(`SELECT t.id, t.name, tm.role, tm.nickname FROM team_members tm JOIN teams t ON t.id = tm.team_id
      WHERE tm.user_id = ? AND tm.removed_at IS NULL ORDER BY tm.joined_at`).all(ctx.userId) as { id: string }[];
    const unread = ctx.svc.db.prepare(`SELECT COALESCE(SUM(MAX(c.last_seq - cm.last_read_seq, 0)), 0) FROM channel_members cm
      JOIN channels c ON c.id = cm.channel_id WHERE c.team_id = ? AND cm.user_id = ? AND cm.notify_level != 'none'`).pluck();
    return { teams: rows.map((t) => ({ ...t, unread: unread.get(t.id, ctx.userId) as number })) };
  });

  r.delete("/teams/:team", async (ctx) => {
    const { confirm_name } = await ctx.body(z.object({ confirm_name: z.string().max(200) }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    if (me.role !== "owner") throw forbidden("Only the owner can delete the team", "not_owner");
    const team = teamRow(ctx.svc, me.team_id)!;
    if (confirm_name.trim() !== team.name) throw badRequest("The name does not match the team's name", "confirm_name_mismatch");
    const destroyedAt = nowIso();
    ctx.svc.hub.toTeam(team.id, { type: "team_deleted", payload: {} });
    const objects = ctx.svc.db.prepare("SELECT id FROM objects WHERE team_id = ?").pluck().all(team.id) as string[];
    ctx.svc.db.transaction(() => {
      ctx.svc.db.prepare("DELETE FROM objects WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM upload_sessions WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM board_backgrounds WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM inbox WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM board_notifications WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM calls WHERE team_id = ?").run(team.id);
      ctx.svc.db.prepare("DELETE FROM teams WHERE id = ?").run(team.id);
    })();
    ctx.svc.hub.closeWhere((c) => c.teamId === team.id, 4004, "team deleted");
    for (const id of objects) rmSync(join(ctx.svc.store.dir, id), { force: true });
    return { statement: `The team ${team.name} and all its data were deleted.`, destroyed_at: destroyedAt };
  });

  r.get("/teams/:team/members", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const rows = ctx.svc.db.prepare("SELECT * FROM team_members WHERE team_id = ? AND removed_at IS NULL ORDER BY nickname COLLATE NOCASE").all(me.team_id) as MemberRow[];
    return { members: rows.map((m) => serializeMember(ctx.svc, m, me)) };
  });

  r.get("/teams/:team/roster", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const rows = ctx.svc.db.prepare("SELECT * FROM team_members WHERE team_id = ? ORDER BY nickname COLLATE NOCASE").all(me.team_id) as MemberRow[];
    return { members: rows.map((m) => serializeMember(ctx.svc, m, me)) };
  });

  r.post("/teams/:team/members", async (ctx) => {
    const body = await ctx.body(z.object({
      display_name: z.string().trim().max(100).optional(), nickname, phone: phoneSchema, role: z.enum(["member", "admin"]).default("member"),
    }));
    const me = requireAdmin(ctx.svc, ctx.params.team!, ctx.userId);
    const svc = ctx.svc;
    if (nicknameTaken(svc, me.team_id, body.nickname)) throw conflict("nickname taken", "nickname_taken");
    let user = svc.db.prepare("SELECT id, phone FROM users WHERE phone = ?").get(body.phone) as { id: string; phone: string } | undefined;
    let enrolment: ReturnType<typeof beginEnrolment> | null = null;
    const existing = user ? memberRow(svc, me.team_id, user.id) : undefined;
    if (existing && !existing.removed_at) throw conflict("This number is already a member", "already_member");
    svc.db.transaction(() => {
      if (!user) {
        const id = createUser(svc, body.phone, body.display_name || null);
        user = { id, phone: body.phone };
        enrolment = beginEnrolment(svc, id, body.phone);
      }
      if (existing) {
        svc.db.prepare("UPDATE team_members SET role = ?, nickname = ?, removed_at = NULL, joined_at = ? WHERE team_id = ? AND user_id = ?")
          .run(body.role, body.nickname, nowIso(), me.team_id, user.id);
      } else {
        svc.db.prepare("INSERT INTO team_members (team_id, user_id, role, nickname, joined_at) VALUES (?,?,?,?,?)")
          .run(me.team_id, user.id, body.role, body.nickname, nowIso());
      }
    })();
    for (const c of addToDefaultChannels(svc, me.team_id, user!.id)) {
      postSystem(svc, c, "member_added", ctx.userId, user!.id);
      svc.hub.toUsers(me.team_id, channelMemberIds(svc, c.id), { type: "channel_membership_changed", payload: { channel_id: c.id, user_id: user!.id, action: "added" } });
    }
    return { display_name: body.nickname, ...(enrolment ?? {}) };
  });

  r.patch("/teams/:team/members/:user", async (ctx) => {
    const { role } = await ctx.body(z.object({ role: z.enum(["member", "admin"]) }));
    const me = requireAdmin(ctx.svc, ctx.params.team!, ctx.userId);
    const target = activeTarget(ctx, me);
    if (target.role === "owner") throw forbidden("The owner's role cannot be changed", "owner_role");
    ctx.svc.db.prepare("UPDATE team_members SET role = ? WHERE team_id = ? AND user_id = ?").run(role, me.team_id, target.user_id);
    ctx.svc.hub.toTeam(me.team_id, { type: "member_update", payload: { user_id: target.user_id, action: "role_changed", role, avatar_url: null, display_name: target.nickname } });
    return { display_name: target.nickname, role };
  });

  r.delete("/teams/:team/members/:user", (ctx) => {
    const me = requireAdmin(ctx.svc, ctx.params.team!, ctx.userId);
    const target = activeTarget(ctx, me);
    if (target.role === "owner") throw forbidden("The owner cannot be removed", "owner_role");
    if (target.user_id === ctx.userId) throw badRequest("You cannot remove yourself", "cannot_remove_self");
    removeMember(ctx.svc, me.team_id, target.user_id, ctx.userId);
    return null;
  });

  r.post("/teams/:team/members/:user/reset-totp", (ctx) => {
    const me = requireAdmin(ctx.svc, ctx.params.team!, ctx.userId);
    const target = activeTarget(ctx, me);
    if (target.role === "owner" && me.role !== "owner") throw forbidden("Only the owner can reset the owner's authenticator", "owner_role");
    const phone = ctx.svc.db.prepare("SELECT phone FROM users WHERE id = ?").pluck().get(target.user_id) as string;
    return { display_name: target.nickname, ...beginEnrolment(ctx.svc, target.user_id, phone) };
  });

  r.put("/teams/:team/members/:user/nickname", async (ctx) => {
    const body = await ctx.body(z.object({ nickname }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    if (me.role !== "owner") throw forbidden("Only the owner can rename members", "not_owner");
    const target = activeTarget(ctx, me);
    return rename(ctx.svc, me.team_id, target.user_id, body.nickname);
  });

  r.get("/teams/:team/profile", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    return { id: me.user_id, display_name: me.nickname, avatar_url: ctx.svc.store.signedUrl(me.avatar_key), role: me.role };
  });

  r.put("/teams/:team/profile/avatar", async (ctx) => {
    const { avatar_url } = await ctx.body(z.object({ avatar_url: z.string().max(2048) }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const obj = ctx.svc.store.objectFromUrl(avatar_url, me.team_id);
    if (!obj || !obj.mime_type.startsWith("image/")) throw badRequest("avatar_url must be an image uploaded to this team", "invalid_avatar");
    return setAvatar(ctx.svc, me, obj.id);
  });

  r.delete("/teams/:team/profile/avatar", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    setAvatar(ctx.svc, me, null);
    return null;
  });

  r.put("/teams/:team/profile/nickname", async (ctx) => {
    const body = await ctx.body(z.object({ nickname }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    return rename(ctx.svc, me.team_id, me.user_id, body.nickname);
  });

  r.get("/teams/:team/presence", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const online = ctx.svc.hub.onlineUsers(me.team_id);
    const rows = ctx.svc.db.prepare(`SELECT u.id, u.last_seen_at FROM users u JOIN team_members tm ON tm.user_id = u.id
      WHERE tm.team_id = ? AND tm.removed_at IS NULL AND u.last_seen_at IS NOT NULL`).all(me.team_id) as { id: string; last_seen_at: string }[];
    return { online, last_seen: Object.fromEntries(rows.filter((r) => !online.includes(r.id)).map((r) => [r.id, r.last_seen_at])) };
  });
}

function activeTarget(ctx: Ctx, me: MemberRow): MemberRow {
  const t = memberRow(ctx.svc, me.team_id, ctx.params.user!);
  if (!t || t.removed_at) throw notFound("Member not found", "member_not_found");
  return t;
}

function rename(svc: Service, teamId: string, userId: string, name: string) {
  if (nicknameTaken(svc, teamId, name, userId)) throw conflict("nickname taken", "nickname_taken");
  svc.db.prepare("UPDATE team_members SET nickname = ? WHERE team_id = ? AND user_id = ?").run(name, teamId, userId);
  const p = person(svc, teamId, userId);
  svc.hub.toTeam(teamId, { type: "member_update", payload: { user_id: userId, action: "renamed", role: memberRow(svc, teamId, userId)!.role, avatar_url: p.avatar_url, display_name: name } });
  return { display_name: name };
}

function setAvatar(svc: Service, me: MemberRow, objectId: string | null) {
  svc.db.prepare("UPDATE team_members SET avatar_key = ? WHERE team_id = ? AND user_id = ?").run(objectId, me.team_id, me.user_id);
  const url = svc.store.signedUrl(objectId);
  svc.hub.toTeam(me.team_id, { type: "member_update", payload: { user_id: me.user_id, action: "avatar_changed", role: me.role, avatar_url: url, display_name: me.nickname } });
  return { avatar_url: url };
}

export function removeMember(svc: Service, teamId: string, userId: string, actorId: string) {
  const channels = svc.db.prepare("SELECT c.* FROM channels c JOIN channel_members cm ON cm.channel_id = c.id WHERE c.team_id = ? AND cm.user_id = ? AND c.kind != 'direct'")
    .all(teamId, userId) as ChannelRow[];
  svc.db.transaction(() => {
    svc.db.prepare("UPDATE team_members SET removed_at = ? WHERE team_id = ? AND user_id = ?").run(nowIso(), teamId, userId);
    svc.db.prepare("DELETE FROM channel_members WHERE user_id = ? AND channel_id IN (SELECT id FROM channels WHERE team_id = ? AND kind != 'direct')").run(userId, teamId);
    svc.db.prepare("DELETE FROM board_members WHERE user_id = ? AND board_id IN (SELECT id FROM boards WHERE team_id = ?)").run(userId, teamId);
  })();
  const m = memberRow(svc, teamId, userId)!;
  svc.hub.toTeam(teamId, { type: "member_update", payload: { user_id: userId, action: "removed", role: m.role, avatar_url: null, display_name: m.nickname } });
  svc.hub.closeWhere((c) => c.teamId === teamId && c.userId === userId, 4003, "removed from team");
  for (const c of channels) {
    postSystem(svc, c, "member_removed", actorId, userId);
    svc.hub.toUsers(teamId, channelMemberIds(svc, c.id), { type: "channel_membership_changed", payload: { channel_id: c.id, user_id: userId, action: "removed" } });
  }
}
