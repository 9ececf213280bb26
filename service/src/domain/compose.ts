import { z } from "zod";
import type { Service } from "../app/service.ts";
import { ApiError, badRequest, forbidden } from "../core/errors.ts";
import { newId } from "../core/ids.ts";
import { channelRow, channelMember, dmPeerId, type ChannelRow } from "./channels.ts";
import { insertMessage, isTempIdSpent, type MessageRow, type MessageBody, type FileRef } from "./messages.ts";
import { memberRow, isAdminRole } from "./people.ts";
import { pushNewMessage, pushToChannel } from "../realtime/fanout.ts";

export const MAX_CONTENT = 8000;
const url = z.string().max(2048);
const num = z.number().finite().nonnegative().nullish();
export const mentionSchema = z.object({
  kind: z.enum(["user", "card", "everyone"]),
  user_id: z.string().max(64).nullish(),
  card_id: z.string().max(64).nullish(),
  start_offset: z.number().int().nonnegative(),
  length: z.number().int().positive(),
}).loose();

export const sendMessageSchema = z.object({
  channel_id: z.string().min(1).max(64),
  content: z.string().max(MAX_CONTENT).default(""),
  temp_id: z.string().min(1).max(100).nullish(),
  mentions: z.array(mentionSchema).max(100).nullish(),
  reply_to_id: z.string().max(64).nullish(),
  quote: z.boolean().nullish(),
  file_url: url.nullish(), file_name: z.string().max(255).nullish(), file_size: num, file_mime_type: z.string().max(255).nullish(),
  file_thumbnail_url: url.nullish(), file_width: num, file_height: num, file_blur_hash: z.string().max(200).nullish(),
  attachments: z.array(z.object({
    url, name: z.string().max(255).nullish(), size: num, mime_type: z.string().max(255).nullish(), thumbnail_url: url.nullish(),
    width: num, height: num, blur_hash: z.string().max(200).nullish(),
  })).max(20).nullish(),
  voice_url: url.nullish(), voice_duration: z.number().finite().min(0).max(600).nullish(),
  voice_waveform: z.array(z.number().finite()).max(200).nullish(), sender_lang: z.string().max(16).nullish(),
});
export type SendMessage = z.infer<typeof sendMessageSchema>;

function fileRef(svc: Service, teamId: string, u: string, thumb: string | null | undefined, extra: { name?: string | null; mime_type?: string | null; width?: number | null; height?: number | null; blur_hash?: string | null }): FileRef {
  const obj = svc.store.objectFromUrl(u, teamId);
  if (!obj) throw badRequest("File URL is not an upload of this team", "invalid_file_url");
  const t = thumb ? svc.store.objectFromUrl(thumb, teamId) : null;
  if (thumb && !t) throw badRequest("Thumbnail URL is not an upload of this team", "invalid_file_url");
  return {
    object_id: obj.id, name: extra.name || obj.name, size: obj.size, mime_type: extra.mime_type || obj.mime_type,
    thumb_object_id: t?.id ?? null, width: extra.width ?? null, height: extra.height ?? null, blur_hash: extra.blur_hash ?? null,
  };
}

/** May this user post in this channel right now? */
export function checkCanPost(svc: Service, channel: ChannelRow, userId: string) {
  const cm = channelMember(svc, channel.id, userId);
  if (!cm) throw forbidden("You are not a member of this channel", "not_channel_member");
  if (channel.is_archived) throw forbidden("This channel is archived", "channel_archived");
  if (channel.kind === "announcement" && cm.role !== "admin" && !isAdminRole(memberRow(svc, channel.team_id, userId)?.role ?? "")) {
    throw forbidden("Only admins can post in this channel", "announcement_only");
  }
  const peer = dmPeerId(channel, userId);
  if (peer) {
    const m = memberRow(svc, channel.team_id, peer);
    if (!m || m.removed_at) throw forbidden("This person is no longer in the team", "peer_removed");
  }
}

const linkPattern = /\bhttps?:\/\/[^\s<>()]+/i;

/**
 * Stores and pushes one message. A repeated (sender, temp_id) is not stored twice: the stored message is answered again.
 * Returns the stored row and whether it was new.
 */
export function composeMessage(svc: Service, teamId: string, senderId: string, p: SendMessage): { row: MessageRow; created: boolean; channel: ChannelRow } {
  const channel = channelRow(svc, teamId, p.channel_id);
  if (p.temp_id) {
    const existing = svc.db.prepare("SELECT * FROM messages WHERE sender_id = ? AND temp_id = ?").get(senderId, p.temp_id) as MessageRow | undefined;
    if (existing) {
      if (existing.channel_id !== channel.id) throw badRequest("temp_id was already used for another message", "duplicate_temp_id");
      return { row: existing, created: false, channel };
    }
    if (isTempIdSpent(svc, senderId, p.temp_id)) throw new ApiError(410, "message_deleted", "This message was deleted");
  }
  checkCanPost(svc, channel, senderId);
  const body: MessageBody = {};
  if (p.file_url) body.file = fileRef(svc, teamId, p.file_url, p.file_thumbnail_url, { name: p.file_name, mime_type: p.file_mime_type, width: p.file_width, height: p.file_height, blur_hash: p.file_blur_hash });
  if (p.attachments?.length) {
    body.attachments = p.attachments.map((a, i) => ({ id: newId(), position: i, ...fileRef(svc, teamId, a.url, a.thumbnail_url, a) }));
    if (!body.file) body.file = { ...body.attachments[0]! };
  }
  if (p.voice_url) {
    const obj = svc.store.objectFromUrl(p.voice_url, teamId);
    if (!obj) throw badRequest("Voice URL is not an upload of this team", "invalid_file_url");
    body.voice = { object_id: obj.id, duration: p.voice_duration ?? 0, waveform: p.voice_waveform ?? [] };
    if (p.sender_lang) body.sender_lang = p.sender_lang;
  }
  const content = p.content ?? "";
  if (!content.trim() && !body.file && !body.voice) throw badRequest("A message needs text, a file or a voice note", "empty_message");
  // Only a channel admin may notify everyone, as the client offers it; others keep their text without the alert.
  const mayBroadcast = channelMember(svc, channel.id, senderId)?.role === "admin";
  const mentions = (p.mentions ?? []).filter((x) => x.start_offset + x.length <= content.length && (x.kind !== "everyone" || mayBroadcast))
    .map((x) => ({ kind: x.kind, user_id: x.user_id ?? null, card_id: x.card_id ?? null, start_offset: x.start_offset, length: x.length }));

  let threadRootId: string | null = null;
  let replyToId: string | null = null;
  let quote = false;
  if (p.reply_to_id) {
    const target = svc.db.prepare("SELECT * FROM messages WHERE id = ? AND channel_id = ?").get(p.reply_to_id, channel.id) as MessageRow | undefined;
    if (!target) throw new ApiError(404, "reply_target_not_found", "The message you reply to is gone");
    replyToId = target.id;
    if (p.quote) quote = true;
    else threadRootId = target.thread_root_id ?? target.id;
  }
  const linkUrl = linkPattern.exec(content)?.[0]?.replace(/[.,;:!?]+$/, "") ?? null;
  const row = svc.db.transaction(() => insertMessage(svc, {
    channel, senderId, content, tempId: p.temp_id ?? null, threadRootId, replyToId, quote, body, mentions, linkUrl,
  }))();
  pushNewMessage(svc, channel, row);
  if (linkUrl) schedulePreview(svc, channel, row.id, linkUrl);
  return { row, created: true, channel };
}

/** The loopback service fetches nothing from outside; the preview names the site from the address alone. */
function schedulePreview(svc: Service, channel: ChannelRow, messageId: string, link: string) {
  svc.later(50, () => {
    let host = "";
    try {
      host = new URL(link).hostname;
    } catch {
      return;
    }
    const preview = { status: "ready", url: link, title: host, description: null, site_name: host, image: null, favicon: null };
    const r = svc.db.prepare("UPDATE messages SET link_preview = ? WHERE id = ?").run(JSON.stringify(preview), messageId);
    if (r.changes) pushToChannel(svc, channel, "link_preview", { channel_id: channel.id, url: link, preview });
  });
}
