import { z } from "zod";
import type { Router } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { badRequest, notFound } from "../core/errors.ts";
import { newId, nowIso } from "../core/ids.ts";
import { requireChannelAdmin, type ChannelRow } from "../domain/channels.ts";
import type { MessageBody, MessageRow } from "../domain/messages.ts";
import { person } from "../domain/people.ts";
import { ctxReadable, pageLimit } from "./channels.ts";

type FileItem = NonNullable<MessageBody["file"]> & { id: string; position: number };

/** One entry per file: an album gives one per item, each under its attachment's id. */
function itemsOf(m: Pick<MessageRow, "id" | "body">): FileItem[] {
  const body = JSON.parse(m.body) as MessageBody;
  if (body.attachments?.length) return [...body.attachments].sort((a, b) => a.position - b.position);
  return body.file ? [{ ...body.file, id: m.id, position: 0 }] : [];
}

const isMedia = (mime: string | null | undefined) => /^(image|video)\//.test(mime ?? "");

function fileEntry(svc: Service, channel: ChannelRow, m: MessageRow, f: FileItem) {
  return {
    id: f.id, message_id: m.id, position: f.position, seq: m.seq, sender_id: m.sender_id,
    sender_name: person(svc, channel.team_id, m.sender_id).display_name, created_at: m.created_at,
    file_url: svc.store.signedUrl(f.object_id), file_name: f.name ?? null, file_mime_type: f.mime_type ?? null,
    file_size: f.size ?? null, file_thumbnail_url: svc.store.signedUrl(f.thumb_object_id ?? null), folder_id: m.folder_id,
  };
}

// Names show as text only, but a name that reads like a path is refused so no client ever takes it for one.
const folderName = z.object({
  name: z.string().max(1000).transform((raw) => {
    const name = raw.trim();
    if (!name) throw badRequest("Folder name is required", "folder_name_required");
    if ([...name].length > 60) throw badRequest("Folder name is too long", "folder_name_too_long");
    if (name.includes("/") || name === "." || name === "..") throw badRequest("Folder names cannot contain / or be . or ..", "folder_name_invalid");
    return name;
  }),
});

export function registerSharedFileRoutes(r: Router) {
  // A page never splits a message: an album's items come together, so the seq cursor loses none.
  r.get("/teams/:team/channels/:channel/files", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const limit = pageLimit(ctx, 30, 100);
    const before = Number(ctx.query.get("before_seq") ?? "") || Number.MAX_SAFE_INTEGER;
    const folder = ctx.query.get("folder_id");
    const unorganized = ctx.query.get("unorganized") === "true";
    const where = folder ? "AND folder_id = @folder" : unorganized ? "AND folder_id IS NULL" : "";
    const rows = ctx.svc.db.prepare(`SELECT * FROM messages WHERE channel_id = @channel AND has_file = 1 AND seq < @before ${where} ORDER BY seq DESC LIMIT @limit`)
      .all({ channel: channel.id, before, folder, limit: limit + 1 }) as MessageRow[];
    const files: ReturnType<typeof fileEntry>[] = [];
    let used = 0;
    for (const m of rows) {
      if (files.length >= limit) break;
      used++;
      for (const item of itemsOf(m)) files.push(fileEntry(ctx.svc, channel, m, item));
    }
    return { files, has_more: rows.length > used };
  });

  r.get("/teams/:team/channels/:channel/shared-counts", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const rows = ctx.svc.db.prepare("SELECT id, body FROM messages WHERE channel_id = ? AND has_file = 1").all(channel.id) as MessageRow[];
    let media = 0, files = 0;
    for (const m of rows) for (const item of itemsOf(m)) isMedia(item.mime_type) ? media++ : files++;
    const links = ctx.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE channel_id = ? AND link_url IS NOT NULL").pluck().get(channel.id) as number;
    return { media, files, links };
  });

  r.get("/teams/:team/channels/:channel/folders", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const folders = ctx.svc.db.prepare(`SELECT f.*, (SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id AND m.has_file = 1) AS file_count
      FROM folders f WHERE f.channel_id = ? ORDER BY f.name COLLATE NOCASE`).all(channel.id);
    const unorganized = ctx.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE channel_id = ? AND has_file = 1 AND folder_id IS NULL").pluck().get(channel.id);
    return { folders, unorganized_count: unorganized };
  });

  r.post("/teams/:team/channels/:channel/folders", async (ctx) => {
    const { name } = await ctx.body(folderName);
    const { channel } = ctxReadable(ctx);
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    const id = newId();
    const now = nowIso();
    ctx.svc.db.prepare("INSERT INTO folders (id, channel_id, team_id, name, created_at, updated_at) VALUES (?,?,?,?,?,?)").run(id, channel.id, channel.team_id, name, now, now);
    return { folder: { id, channel_id: channel.id, team_id: channel.team_id, name, file_count: 0, created_at: now, updated_at: now } };
  });

  r.patch("/teams/:team/channels/:channel/folders/:folder", async (ctx) => {
    const { name } = await ctx.body(folderName);
    const { channel } = ctxReadable(ctx);
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    const r2 = ctx.svc.db.prepare("UPDATE folders SET name = ?, updated_at = ? WHERE id = ? AND channel_id = ?").run(name, nowIso(), ctx.params.folder, channel.id);
    if (!r2.changes) throw notFound("Folder not found", "folder_not_found");
    return null;
  });

  r.delete("/teams/:team/channels/:channel/folders/:folder", (ctx) => {
    const { channel } = ctxReadable(ctx);
    requireChannelAdmin(ctx.svc, channel, ctx.userId);
    ctx.svc.db.transaction(() => {
      const r2 = ctx.svc.db.prepare("DELETE FROM folders WHERE id = ? AND channel_id = ?").run(ctx.params.folder, channel.id);
      if (!r2.changes) throw notFound("Folder not found", "folder_not_found");
      ctx.svc.db.prepare("UPDATE messages SET folder_id = NULL WHERE folder_id = ?").run(ctx.params.folder);
    })();
    return null;
  });

  r.get("/teams/:team/channels/:channel/links", (ctx) => {
    const { channel } = ctxReadable(ctx);
    const limit = pageLimit(ctx, 30, 100);
    const before = Number(ctx.query.get("before_seq") ?? "") || Number.MAX_SAFE_INTEGER;
    const rows = ctx.svc.db.prepare("SELECT * FROM messages WHERE channel_id = ? AND link_url IS NOT NULL AND seq < ? ORDER BY seq DESC LIMIT ?").all(channel.id, before, limit + 1) as MessageRow[];
    return {
      links: rows.slice(0, limit).map((m) => ({
        id: m.id, message_id: m.id, seq: m.seq, link_url: m.link_url, link_preview: m.link_preview ? JSON.parse(m.link_preview) : null,
        sender_name: person(ctx.svc, channel.team_id, m.sender_id).display_name, created_at: m.created_at,
      })),
      has_more: rows.length > limit,
    };
  });
}
