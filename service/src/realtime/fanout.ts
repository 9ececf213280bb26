import type { Service } from "../app/service.ts";
import { channelMemberIds, type ChannelRow } from "../domain/channels.ts";
import { serializeMessage, type MessageRow, type Mention } from "../domain/messages.ts";
import { person, teamRow } from "../domain/people.ts";
import { nowIso } from "../core/ids.ts";
import { deliver } from "./hub.ts";

/** Pushes a stored message to every channel member: the sender's sockets get `temp_id` back. */
export function pushNewMessage(svc: Service, channel: ChannelRow, m: MessageRow): void {
  const record = serializeMessage(svc, channel.team_id, m, null, { fresh: true });
  const members = channelMemberIds(svc, channel.id);
  const forOthers = JSON.stringify({ type: "new_message", payload: record });
  const forSender = m.temp_id ? JSON.stringify({ type: "new_message", payload: { ...record, temp_id: m.temp_id } }) : forOthers;
  const wanted = new Set(members);
  for (const c of svc.hub.clientsInTeam(channel.team_id)) {
    if (wanted.has(c.userId)) deliver(c, c.userId === m.sender_id ? forSender : forOthers);
  }
  recordInbox(svc, channel, m, members);
  notifyOtherTeams(svc, channel, m, members);
}

function mentionedUsers(svc: Service, m: MessageRow, members: string[]): Set<string> {
  const out = new Set<string>();
  for (const x of JSON.parse(m.mentions) as Mention[]) {
    if (x.kind === "user" && x.user_id && members.includes(x.user_id)) out.add(x.user_id);
    if (x.kind === "everyone") for (const u of members) out.add(u);
  }
  out.delete(m.sender_id);
  return out;
}

/** Mentions and thread replies go to the recipients' inbox feed. */
function recordInbox(svc: Service, channel: ChannelRow, m: MessageRow, members: string[]) {
  if (m.kind !== "user") return;
  const insert = svc.db.prepare("INSERT INTO inbox (team_id, user_id, kind, event_at, channel_id, actor_id, message_id) VALUES (?,?,?,?,?,?,?)");
  const mentioned = mentionedUsers(svc, m, members);
  for (const u of mentioned) insert.run(channel.team_id, u, "mention", m.created_at, channel.id, m.sender_id, m.id);
  if (m.thread_root_id) {
    const participants = svc.db.prepare("SELECT DISTINCT sender_id FROM messages WHERE id = ? OR thread_root_id = ?").pluck().all(m.thread_root_id, m.thread_root_id) as string[];
    for (const u of participants) {
      if (u === m.sender_id || mentioned.has(u) || !members.includes(u)) continue;
      insert.run(channel.team_id, u, "thread_reply", m.created_at, channel.id, m.sender_id, m.id);
    }
  }
}

/** Members who are looking at another team hear about the message there. */
function notifyOtherTeams(svc: Service, channel: ChannelRow, m: MessageRow, members: string[]) {
  if (m.kind !== "user") return;
  const mentioned = mentionedUsers(svc, m, members);
  let team: { name: string } | undefined;
  for (const u of members) {
    if (u === m.sender_id) continue;
    let elsewhere = false;
    for (const c of svc.hub.clientsOfUser(u)) if (c.teamId !== channel.team_id) elsewhere = true;
    if (!elsewhere) continue;
    const level = svc.db.prepare("SELECT notify_level FROM channel_members WHERE channel_id = ? AND user_id = ?").pluck().get(channel.id, u) as string;
    if (level === "none" || (level === "mentions" && !mentioned.has(u))) continue;
    team ??= teamRow(svc, channel.team_id);
    svc.hub.toUserEverywhere(u, {
      type: "workspace_notification",
      payload: {
        team_id: channel.team_id, team_name: team?.name ?? "", channel_id: channel.id, channel_kind: channel.kind,
        channel_name: channel.kind === "direct" ? person(svc, channel.team_id, m.sender_id).display_name : channel.name,
        sender_name: person(svc, channel.team_id, m.sender_id).display_name, message_id: m.id,
        preview: m.content.slice(0, 140), thread_root_id: m.thread_root_id, type: mentioned.has(u) ? "mention" : "message",
      },
    }, channel.team_id);
  }
}

export function pushToChannel(svc: Service, channel: ChannelRow, type: string, payload: Record<string, unknown>) {
  svc.hub.toUsers(channel.team_id, channelMemberIds(svc, channel.id), { type, payload });
}

export const stamp = nowIso;
