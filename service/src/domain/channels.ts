import type { Service } from "../app/service.ts";
import { forbidden, notFound } from "../core/errors.ts";
import { person, memberRow } from "./people.ts";

export interface ChannelRow {
  id: string; team_id: string; name: string; description: string | null; kind: "standard" | "announcement" | "direct";
  created_by: string; created_at: string; is_default: number; is_archived: number; auto_delete_secs: number | null;
  last_seq: number; dm_key: string | null;
}
export interface ChannelMemberRow {
  channel_id: string; user_id: string; role: "admin" | "member"; last_read_seq: number; notify_level: string;
  pinned_at: string | null; pin_position: number | null; hidden_at: string | null; joined_at: string;
}

export function channelRow(svc: Service, teamId: string, channelId: string): ChannelRow {
  const c = svc.db.prepare("SELECT * FROM channels WHERE id = ? AND team_id = ?").get(channelId, teamId) as ChannelRow | undefined;
  if (!c) throw notFound("Channel not found", "channel_not_found");
  return c;
}

export function channelMember(svc: Service, channelId: string, userId: string): ChannelMemberRow | undefined {
  return svc.db.prepare("SELECT * FROM channel_members WHERE channel_id = ? AND user_id = ?").get(channelId, userId) as ChannelMemberRow | undefined;
}

/** The channel, when the caller is one of its members. */
export function requireChannelMember(svc: Service, teamId: string, channelId: string, userId: string) {
  const channel = channelRow(svc, teamId, channelId);
  const membership = channelMember(svc, channelId, userId);
  // Someone else's direct conversation reads as absent.
  if (!membership && channel.kind === "direct") throw notFound("Channel not found", "channel_not_found");
  if (!membership) throw forbidden("You are not a member of this channel", "not_channel_member");
  return { channel, membership };
}

/**
 * Editing, archiving, the lifetime, deleting, managing members and folders: the caller's role in the
 * channel decides; the team role does not count here.
 */
export function requireChannelAdmin(svc: Service, channel: ChannelRow, userId: string) {
  if (channelMember(svc, channel.id, userId)?.role === "admin") return;
  throw forbidden("Only channel admins can do that", "not_channel_admin");
}

/** The default and announcement channels cannot be left or deleted, and nobody is removed from them. */
export const isFixedChannel = (channel: ChannelRow) => !!channel.is_default || channel.kind === "announcement";

export function channelMemberIds(svc: Service, channelId: string): string[] {
  return (svc.db.prepare("SELECT user_id FROM channel_members WHERE channel_id = ?").pluck().all(channelId) as string[]);
}

export function dmPeerId(channel: ChannelRow, viewerId: string): string | null {
  if (channel.kind !== "direct" || !channel.dm_key) return null;
  const [a, b] = channel.dm_key.split(":");
  return a === viewerId ? b! : a!;
}

export function serializeChannel(svc: Service, c: ChannelRow, viewerId: string): Record<string, unknown> {
  const cm = channelMember(svc, c.id, viewerId);
  const memberCount = svc.db.prepare("SELECT COUNT(*) FROM channel_members WHERE channel_id = ?").pluck().get(c.id) as number;
  const lastReadSeq = cm?.last_read_seq ?? 0;
  const unreadMentions = cm
    ? (svc.db.prepare("SELECT COUNT(*) FROM inbox WHERE user_id = ? AND channel_id = ? AND kind = 'mention' AND message_id IN (SELECT id FROM messages WHERE channel_id = ? AND seq > ?)")
        .pluck().get(viewerId, c.id, c.id, lastReadSeq) as number)
    : 0;
  const out: Record<string, unknown> = {
    id: c.id, team_id: c.team_id, name: c.name, description: c.description, kind: c.kind, created_by: c.created_by,
    created_at: c.created_at, is_default: !!c.is_default, is_archived: !!c.is_archived, is_member: !!cm,
    member_count: memberCount, role: cm?.role ?? "member", last_message_seq: c.last_seq, last_read_seq: lastReadSeq,
    unread_mentions: unreadMentions, pinned_at: cm?.pinned_at ?? null, pin_position: cm?.pin_position ?? null,
    hidden_at: cm?.hidden_at ?? null, notify_level: cm?.notify_level ?? "all", auto_delete_secs: c.auto_delete_secs,
  };
  const peerId = dmPeerId(c, viewerId);
  if (peerId) {
    const p = person(svc, c.team_id, peerId);
    const m = memberRow(svc, c.team_id, peerId);
    out.peer = { ...p, phone: m ? (svc.db.prepare("SELECT phone FROM users WHERE id = ?").pluck().get(peerId) as string) : null, role: m?.role ?? "member" };
  }
  const last = svc.db.prepare("SELECT * FROM messages WHERE channel_id = ? AND thread_root_id IS NULL ORDER BY seq DESC LIMIT 1").get(c.id) as Record<string, any> | undefined;
  if (last) {
    const body = JSON.parse(last.body);
    const sender = person(svc, c.team_id, last.sender_id);
    const eventUser = last.event_user_id ? person(svc, c.team_id, last.event_user_id) : null;
    const readByPeer = peerId && last.sender_id !== peerId
      ? !!svc.db.prepare("SELECT 1 FROM message_reads WHERE message_id = ? AND user_id = ?").get(last.id, peerId)
        || (channelMember(svc, c.id, peerId)?.last_read_seq ?? 0) >= last.seq
      : false;
    out.last_message = {
      id: last.id, seq: last.seq, created_at: last.created_at, sender_id: last.sender_id, sender_name: sender.display_name,
      content: last.content, voice_url: svc.store.signedUrl(body.voice?.object_id), file_url: svc.store.signedUrl(body.file?.object_id),
      file_name: body.file?.name ?? null, file_mime_type: body.file?.mime_type ?? null, kind: last.kind,
      event_user_name: eventUser?.display_name ?? null, call: last.call_id ? callSummary(svc, last.call_id) : null, is_read: readByPeer,
    };
  }
  return out;
}

/** Set by the calls module so channel and message records can carry call-log records. */
export let callSummary: (svc: Service, callId: string) => Record<string, unknown> | null = () => null;
export function setCallSummary(fn: typeof callSummary) {
  callSummary = fn;
}
