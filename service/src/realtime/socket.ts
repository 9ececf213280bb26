import type { IncomingMessage } from "node:http";
import type { Duplex } from "node:stream";
import { z } from "zod";
import type { WebSocketServer, RawData } from "ws";
import type { Service } from "../app/service.ts";
import { deliver, type Client } from "./hub.ts";
import { authenticate } from "../domain/sessions.ts";
import { memberRow, person } from "../domain/people.ts";
import { channelMember, channelRow, channelMemberIds } from "../domain/channels.ts";
import { composeMessage, sendMessageSchema } from "../domain/compose.ts";
import { serializeMessage, spendTempIds, type MessageRow } from "../domain/messages.ts";
import { ApiError } from "../core/errors.ts";
import { nowIso } from "../core/ids.ts";
import { corsHeaders } from "../core/http.ts";

const IDLE_LIMIT_MS = 120_000;
export const ACTIVITY_TTL_MS = 6000;

const activitySchema = z.object({
  channel_id: z.string().min(1).max(64),
  kind: z.enum(["typing", "voicing", "sending"]),
  state: z.enum(["start", "stop"]),
});

function refuse(socket: Duplex, status: number, code: string, error: string, origin?: string) {
  const body = JSON.stringify({ error, code });
  const cors = Object.entries(corsHeaders(origin)).map(([k, v]) => `${k}: ${v}\r\n`).join("");
  socket.end(`HTTP/1.1 ${status} ${status === 401 ? "Unauthorized" : status === 403 ? "Forbidden" : "Not Found"}\r\n` +
    `Content-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n${cors}\r\n${body}`);
}

/** The handshake checks token and membership, so a refused socket never opens. */
export function acceptSocket(svc: Service, wss: WebSocketServer, req: IncomingMessage, socket: Duplex, head: Buffer) {
  const url = new URL(req.url ?? "/", "http://local");
  const m = /^\/ws\/team\/([^/]+)$/.exec(url.pathname);
  if (!m) return refuse(socket, 404, "not_found", "No such socket");
  const teamId = decodeURIComponent(m[1]!);
  const principal = authenticate(svc, url.searchParams.get("token"));
  if (!principal) return refuse(socket, 401, "unauthorized", "Invalid or expired token", req.headers.origin);
  const member = memberRow(svc, teamId, principal.userId);
  if (!member || member.removed_at) return refuse(socket, 403, "not_member", "Not a member of this team", req.headers.origin);
  wss.handleUpgrade(req, socket, head, (ws) => {
    const client: Client = { ws, userId: principal.userId, sessionId: principal.sessionId, teamId, attentive: true, lastFrameAt: Date.now() };
    svc.hub.add(client);
    ws.on("message", (data, isBinary) => onFrame(svc, client, data, isBinary));
    ws.on("close", () => svc.hub.remove(client));
    ws.on("error", () => svc.hub.remove(client));
  });
}

function sendTo(c: Client, frame: unknown) {
  deliver(c, JSON.stringify(frame));
}

function onFrame(svc: Service, c: Client, data: RawData, isBinary: boolean) {
  c.lastFrameAt = Date.now();
  if (isBinary) return sendTo(c, { type: "error", payload: { code: "bad_frame", error: "Frames are JSON text" } });
  let frame: { type?: unknown; payload?: unknown; attentive?: unknown };
  try {
    frame = JSON.parse(data.toString());
  } catch {
    return sendTo(c, { type: "error", payload: { code: "bad_frame", error: "Frame is not JSON" } });
  }
  switch (frame?.type) {
    case "ping":
      if (typeof frame.attentive === "boolean") c.attentive = frame.attentive;
      return sendTo(c, { type: "pong", timestamp: nowIso() });
    case "send_message":
      return onSendMessage(svc, c, frame.payload);
    case "activity":
      return onActivity(svc, c, frame.payload);
    default:
      return sendTo(c, { type: "error", payload: { code: "unknown_frame", error: `Unknown frame type ${String(frame?.type)}` } });
  }
}

function onSendMessage(svc: Service, c: Client, payload: unknown) {
  const tempId = typeof (payload as { temp_id?: unknown })?.temp_id === "string" ? (payload as { temp_id: string }).temp_id : null;
  const parsed = sendMessageSchema.safeParse(payload);
  if (!parsed.success) {
    const issue = parsed.error.issues[0];
    return sendTo(c, { type: "error", payload: { temp_id: tempId, code: "invalid_message", error: `${issue?.path.join(".")}: ${issue?.message}` } });
  }
  try {
    const { row, created, channel } = composeMessage(svc, c.teamId, c.userId, parsed.data);
    if (!created) {
      // A replay from the outbox: answer the sender's sockets again, store nothing.
      const record = serializeMessage(svc, channel.team_id, row as MessageRow, c.userId);
      svc.hub.toUsers(c.teamId, [c.userId], { type: "new_message", payload: { ...record, temp_id: row.temp_id } });
    }
  } catch (err) {
    if (err instanceof ApiError) return sendTo(c, { type: "error", payload: { temp_id: tempId, code: err.code, error: err.message } });
    console.error("[ws] send_message failed", err);
    sendTo(c, { type: "error", payload: { temp_id: tempId, code: "internal", error: "Internal error" } });
  }
}

function onActivity(svc: Service, c: Client, payload: unknown) {
  const parsed = activitySchema.safeParse(payload);
  if (!parsed.success) return;
  const a = parsed.data;
  let channel;
  try {
    channel = channelRow(svc, c.teamId, a.channel_id);
  } catch {
    return;
  }
  if (!channelMember(svc, channel.id, c.userId)) return;
  const others = channelMemberIds(svc, channel.id).filter((u) => u !== c.userId);
  svc.hub.toUsers(c.teamId, others, {
    type: "activity",
    payload: { channel_id: channel.id, user_id: c.userId, user_name: person(svc, c.teamId, c.userId).display_name, kind: a.kind, state: a.state, ttl_ms: ACTIVITY_TTL_MS },
  });
}

/** Presence frames, idle-socket reaping and auto-delete expiry. Answers a stop function. */
export function startSweepers(svc: Service): () => void {
  svc.hub.onPresence = (teamId, userId, online) => {
    const at = nowIso();
    if (!online) svc.db.prepare("UPDATE users SET last_seen_at = ? WHERE id = ?").run(at, userId);
    svc.hub.toTeam(teamId, { type: "presence", payload: { user_id: userId, online, last_seen_at: online ? null : at } }, (c) => c.userId === userId);
  };
  const idle = setInterval(() => {
    const cutoff = Date.now() - IDLE_LIMIT_MS;
    for (const c of svc.hub.all()) if (c.lastFrameAt < cutoff) c.ws.terminate();
  }, 15_000);
  const expiry = setInterval(() => expireMessages(svc), 5_000);
  idle.unref();
  expiry.unref();
  return () => {
    clearInterval(idle);
    clearInterval(expiry);
  };
}

export function expireMessages(svc: Service) {
  const due = svc.db.prepare("SELECT id, channel_id, seq, thread_root_id FROM messages WHERE expires_at IS NOT NULL AND expires_at <= ? LIMIT 2000").all(nowIso()) as { id: string; channel_id: string; seq: number; thread_root_id: string | null }[];
  if (!due.length) return;
  const byChannel = new Map<string, typeof due>();
  for (const m of due) byChannel.set(m.channel_id, [...(byChannel.get(m.channel_id) ?? []), m]);
  const del = svc.db.prepare("DELETE FROM messages WHERE id = ?");
  const lower = svc.db.prepare("UPDATE messages SET reply_count = MAX(reply_count - 1, 0) WHERE id = ?");
  svc.db.transaction(() => {
    for (const m of due) {
      spendTempIds(svc, m.id);
      del.run(m.id);
      if (m.thread_root_id) lower.run(m.thread_root_id);
    }
  })();
  for (const [channelId, list] of byChannel) {
    const channel = svc.db.prepare("SELECT * FROM channels WHERE id = ?").get(channelId) as { team_id: string } | undefined;
    if (!channel) continue;
    svc.hub.toUsers(channel.team_id, channelMemberIds(svc, channelId), {
      type: "messages_expired",
      payload: {
        channel_id: channelId, message_ids: list.map((m) => m.id),
        thread_root_ids: [...new Set(list.map((m) => m.thread_root_id).filter(Boolean))],
        max_seq: Math.max(...list.map((m) => m.seq)),
      },
    });
  }
}
