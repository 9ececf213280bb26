import { z } from "zod";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { ApiError, badRequest, conflict, forbidden, notFound } from "../core/errors.ts";
import { newId, nowIso, isoAt } from "../core/ids.ts";
import { signJwt } from "../core/jwt.ts";
import { requireMember, person } from "../domain/people.ts";
import { channelRow, channelMember, dmPeerId, channelMemberIds, setCallSummary, type ChannelRow } from "../domain/channels.ts";
import { postSystem } from "../domain/messages.ts";

const MAX_GROUP_PARTICIPANTS = 16;
const ROOM_TOKEN_TTL_SECS = 6 * 3600;
interface CallRow {
  id: string; team_id: string; channel_id: string; kind: string; state: "ringing" | "active" | "ended"; is_group: number;
  caller_id: string; callee_id: string | null; callee_device: string | null; started_at: string; rang_at: string | null;
  answered_at: string | null; ended_at: string | null; outcome: string | null; duration_s: number | null; message_id: string | null;
}
const ringTimers = new Map<string, NodeJS.Timeout>();

function callRow(svc: Service, id: string): CallRow | undefined {
  return svc.db.prepare("SELECT * FROM calls WHERE id = ?").get(id) as CallRow | undefined;
}

export function serializeCall(svc: Service, c: CallRow) {
  const ids = svc.db.prepare("SELECT user_id FROM call_participants WHERE call_id = ? ORDER BY joined_at").pluck().all(c.id) as string[];
  const who = (u: string | null) => (u ? (({ id, display_name, avatar_url }) => ({ id, display_name, avatar_url }))(person(svc, c.team_id, u)) : null);
  return {
    id: c.id, team_id: c.team_id, channel_id: c.channel_id, kind: c.kind, state: c.state, is_group: !!c.is_group,
    caller_id: c.caller_id, callee_id: c.callee_id, caller: who(c.caller_id), callee: who(c.callee_id), callee_device: c.callee_device,
    participants: ids.map(who), participant_ids: ids, started_at: c.started_at, rang_at: c.rang_at, outcome: c.outcome, duration_s: c.duration_s,
  };
}
setCallSummary((svc, id) => {
  const c = callRow(svc, id);
  return c ? serializeCall(svc, c) : null;
});

function answer(svc: Service, c: CallRow, userId: string, deviceId: string) {
  const token = signJwt({ sub: `${userId}:${deviceId}`, room: c.id, video: { room: c.id, roomJoin: true, canPublish: true, canSubscribe: true }, name: person(svc, c.team_id, userId).display_name },
    svc.settings.jwtSecret, ROOM_TOKEN_TTL_SECS);
  return { call: serializeCall(svc, c), livekit: { url: svc.settings.mediaUrl, token } };
}

/** Ends a ringing call as missed once its ring window, counted from its start, is over. */
function armRing(svc: Service, c: CallRow) {
  const left = Date.parse(c.started_at) + svc.settings.ringTimeoutSecs * 1000 - Date.now();
  ringTimers.set(c.id, svc.later(Math.max(0, left), () => {
    ringTimers.delete(c.id);
    const cur = callRow(svc, c.id);
    if (cur && cur.state === "ringing") endCall(svc, cur, "missed");
  }));
}

/** The ring timers live in memory: a service that starts again arms them anew for the calls still ringing. */
export function resumeRingTimers(svc: Service) {
  const ringing = svc.db.prepare("SELECT * FROM calls WHERE state = 'ringing'").all() as CallRow[];
  for (const c of ringing) armRing(svc, c);
}

function updated(svc: Service, c: CallRow) {
  const fresh = callRow(svc, c.id)!;
  svc.hub.toUsers(c.team_id, channelMemberIds(svc, c.channel_id), { type: "call_updated", payload: { channel_id: c.channel_id, call: serializeCall(svc, fresh) } });
  return fresh;
}

export function endCall(svc: Service, c: CallRow, outcome: string) {
  if (c.state === "ended") return c;
  const now = Date.now();
  const duration = c.answered_at ? Math.round((now - Date.parse(c.answered_at)) / 1000) : 0;
  svc.db.prepare("UPDATE calls SET state = 'ended', outcome = ?, ended_at = ?, duration_s = ? WHERE id = ?").run(outcome, isoAt(now), duration, c.id);
  svc.db.prepare("DELETE FROM call_participants WHERE call_id = ?").run(c.id);
  svc.cancel(ringTimers.get(c.id));
  ringTimers.delete(c.id);
  const frame = { type: "call_ended", payload: { call_id: c.id, outcome, duration_s: duration } };
  svc.hub.toUsers(c.team_id, [c.caller_id, ...(c.callee_id ? [c.callee_id] : [])], frame);
  return updated(svc, c);
}

function inCall(svc: Service, teamId: string, userId: string): CallRow | undefined {
  return svc.db.prepare(`SELECT * FROM calls WHERE team_id = ? AND state != 'ended' AND (caller_id = ? OR callee_id = ? OR id IN (SELECT call_id FROM call_participants WHERE user_id = ?))
    ORDER BY started_at DESC LIMIT 1`).get(teamId, userId, userId, userId) as CallRow | undefined;
}

function callOf(ctx: Ctx) {
  const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
  const c = callRow(ctx.svc, ctx.params.call!);
  if (!c || c.team_id !== me.team_id || !channelMember(ctx.svc, c.channel_id, ctx.userId)) throw notFound("Call not found", "call_not_found");
  return c;
}
const gone = () => new ApiError(410, "call_ended", "This call has ended");
const device = z.object({ device_id: z.string().min(1).max(100) });

export function registerCallRoutes(r: Router) {
  r.post("/teams/:team/calls", async (ctx) => {
    const body = await ctx.body(z.object({ channel_id: z.string().min(1).max(64), kind: z.enum(["audio", "video"]), device_id: z.string().min(1).max(100) }));
    const svc = ctx.svc;
    const me = requireMember(svc, ctx.params.team!, ctx.userId);
    const channel: ChannelRow = channelRow(svc, me.team_id, body.channel_id);
    if (!channelMember(svc, channel.id, ctx.userId)) throw forbidden("You are not a member of this channel", "not_channel_member");
    if (inCall(svc, me.team_id, ctx.userId)) throw conflict("You are already in a call", "already_in_call");
    const peer = dmPeerId(channel, ctx.userId);
    const isGroup = !peer;
    if (isGroup && svc.db.prepare("SELECT 1 FROM calls WHERE channel_id = ? AND state != 'ended'").get(channel.id)) throw conflict("A call is already live in this channel", "call_exists");
    const peerBusy = !!peer && !!inCall(svc, me.team_id, peer);
    const id = newId();
    const now = nowIso();
    svc.db.prepare("INSERT INTO calls (id, team_id, channel_id, kind, state, is_group, caller_id, callee_id, started_at, answered_at) VALUES (?,?,?,?,?,?,?,?,?,?)")
      .run(id, me.team_id, channel.id, body.kind, isGroup ? "active" : "ringing", isGroup ? 1 : 0, ctx.userId, peer, now, isGroup ? now : null);
    svc.db.prepare("INSERT INTO call_participants (call_id, user_id, device_id, joined_at) VALUES (?,?,?,?)").run(id, ctx.userId, body.device_id, now);
    const msg = postSystem(svc, channel, "call", ctx.userId, null, "", id);
    svc.db.prepare("UPDATE calls SET message_id = ? WHERE id = ?").run(msg.id, id);
    let c = callRow(svc, id)!;
    if (peer) {
      if (peerBusy) {
        c = endCall(svc, c, "busy");
        return { call: serializeCall(svc, c) };
      }
      const expiresAt = isoAt(Date.now() + svc.settings.ringTimeoutSecs * 1000);
      svc.hub.toUsers(me.team_id, [peer], { type: "call_incoming", payload: { call: serializeCall(svc, c), expires_at: expiresAt } });
      armRing(svc, c);
    }
    c = updated(svc, c);
    return answer(svc, c, ctx.userId, body.device_id);
  });

  r.post("/teams/:team/calls/:call/ringing", (ctx) => {
    const c = callOf(ctx);
    if (c.state !== "ringing" || c.callee_id !== ctx.userId) return null;
    const at = c.rang_at ?? nowIso();
    ctx.svc.db.prepare("UPDATE calls SET rang_at = ? WHERE id = ?").run(at, c.id);
    ctx.svc.hub.toUsers(c.team_id, [c.caller_id], { type: "call_ringing", payload: { call_id: c.id, rang_at: at } });
    return null;
  });

  r.post("/teams/:team/calls/:call/accept", async (ctx) => {
    const { device_id } = await ctx.body(device);
    const c = callOf(ctx);
    if (c.callee_id !== ctx.userId) throw forbidden("Only the callee can accept", "not_callee");
    if (c.state === "ended") throw gone();
    if (c.state === "active") throw conflict("The call was answered on another device", "already_answered");
    const now = nowIso();
    ctx.svc.db.prepare("UPDATE calls SET state = 'active', answered_at = ?, callee_device = ? WHERE id = ?").run(now, device_id, c.id);
    ctx.svc.db.prepare("INSERT OR REPLACE INTO call_participants (call_id, user_id, device_id, joined_at) VALUES (?,?,?,?)").run(c.id, ctx.userId, device_id, now);
    ctx.svc.cancel(ringTimers.get(c.id));
    ctx.svc.hub.toUsers(c.team_id, [c.caller_id, ctx.userId], { type: "call_accepted", payload: { call_id: c.id, device_id } });
    return answer(ctx.svc, updated(ctx.svc, c), ctx.userId, device_id);
  });

  r.post("/teams/:team/calls/:call/join", async (ctx) => {
    const { device_id } = await ctx.body(device);
    const c = callOf(ctx);
    if (c.state === "ended") throw gone();
    if (!c.is_group && ctx.userId !== c.caller_id && ctx.userId !== c.callee_id) throw forbidden("This is a private call", "not_participant");
    const count = ctx.svc.db.prepare("SELECT COUNT(*) FROM call_participants WHERE call_id = ?").pluck().get(c.id) as number;
    const already = ctx.svc.db.prepare("SELECT 1 FROM call_participants WHERE call_id = ? AND user_id = ?").get(c.id, ctx.userId);
    if (!already && count >= MAX_GROUP_PARTICIPANTS) throw conflict("The call is full", "call_full");
    ctx.svc.db.prepare("INSERT OR REPLACE INTO call_participants (call_id, user_id, device_id, joined_at) VALUES (?,?,?,?)").run(c.id, ctx.userId, device_id, nowIso());
    return answer(ctx.svc, updated(ctx.svc, c), ctx.userId, device_id);
  });

  r.post("/teams/:team/calls/:call/leave", (ctx) => {
    const c = callOf(ctx);
    if (c.state === "ended") return null;
    if (!c.is_group) return void endCall(ctx.svc, c, c.state === "ringing" ? "cancelled" : "completed");
    ctx.svc.db.prepare("DELETE FROM call_participants WHERE call_id = ? AND user_id = ?").run(c.id, ctx.userId);
    const left = ctx.svc.db.prepare("SELECT COUNT(*) FROM call_participants WHERE call_id = ?").pluck().get(c.id) as number;
    if (left === 0) endCall(ctx.svc, c, "completed");
    else updated(ctx.svc, c);
    return null;
  });

  r.post("/teams/:team/calls/:call/decline", (ctx) => {
    const c = callOf(ctx);
    if (c.callee_id !== ctx.userId) throw forbidden("Only the callee can decline", "not_callee");
    if (c.state === "ringing") endCall(ctx.svc, c, "declined");
    return null;
  });

  r.post("/teams/:team/calls/:call/cancel", (ctx) => {
    const c = callOf(ctx);
    if (c.caller_id !== ctx.userId) throw forbidden("Only the caller can cancel", "not_caller");
    if (c.state === "ringing") endCall(ctx.svc, c, "cancelled");
    return null;
  });

  r.post("/teams/:team/calls/:call/hangup", async (ctx) => {
    const { reason } = await ctx.body(z.object({ reason: z.enum(["failed"]).optional() }));
    const c = callOf(ctx);
    if (c.is_group) throw badRequest("Leave a group call instead", "group_call");
    if (ctx.userId !== c.caller_id && ctx.userId !== c.callee_id) throw forbidden("Not your call", "not_participant");
    if (c.state !== "ended") endCall(ctx.svc, c, reason === "failed" ? "failed" : c.state === "ringing" ? "cancelled" : "completed");
    return null;
  });

  r.get("/teams/:team/calls/active", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const c = inCall(ctx.svc, me.team_id, ctx.userId);
    return { call: c ? serializeCall(ctx.svc, c) : null };
  });

  r.get("/teams/:team/calls/live", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const channelId = ctx.query.get("channel_id");
    if (!channelId) throw badRequest("channel_id is required", "invalid_query");
    const channel = channelRow(ctx.svc, me.team_id, channelId);
    if (!channelMember(ctx.svc, channel.id, ctx.userId)) throw forbidden("You are not a member of this channel", "not_channel_member");
    const c = ctx.svc.db.prepare("SELECT * FROM calls WHERE channel_id = ? AND state != 'ended' AND is_group = 1 ORDER BY started_at DESC LIMIT 1").get(channel.id) as CallRow | undefined;
    return { call: c ? serializeCall(ctx.svc, c) : null };
  });
}
