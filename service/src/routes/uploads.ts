import { z } from "zod";
import { rmSync, openSync, closeSync, statSync, renameSync, write, constants } from "node:fs";
import { join } from "node:path";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { ApiError, badRequest, notFound, conflict } from "../core/errors.ts";
import { newId, nowIso } from "../core/ids.ts";
import { parseMultipart, readBody, corsHeaders } from "../core/http.ts";
import { requireMember } from "../domain/people.ts";
import { safeName, answerFault, STORAGE_FAULTS } from "../core/storage.ts";
import { imageHead } from "../core/imageSize.ts";


interface SessionRow {
  id: string; team_id: string; user_id: string; file_name: string; mime_type: string; total_size: number;
  chunk_size: number; total_chunks: number; received: string; status: string; object_id: string | null;
}

async function multipartFile(ctx: Ctx, limit: number) {
  const type = String(ctx.req.headers["content-type"] ?? "");
  if (!type.startsWith("multipart/form-data")) throw badRequest("Expected a multipart form", "invalid_multipart");
  const raw = await readBody(ctx.req, limit + 64 * 1024);
  const { fields, files } = parseMultipart(raw, type);
  const file = files.find((f) => f.field === "file");
  if (!file) throw badRequest("The form has no file part", "missing_file");
  if (file.data.length === 0) throw badRequest("The file is empty", "empty_file");
  if (file.data.length > limit) throw new ApiError(413, "too_large", `The file is larger than ${limit} bytes`);
  const mime = (fields.mime_type || file.contentType || "application/octet-stream").slice(0, 255);
  return { file, fields, mime };
}

function uploaded(svc: Service, obj: { id: string; name: string; size: number; mime_type: string }) {
  return { url: svc.store.signedUrl(obj.id), name: obj.name, size: obj.size, mime_type: obj.mime_type };
}

function sessionOf(ctx: Ctx): SessionRow {
  const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
  const s = ctx.svc.db.prepare("SELECT * FROM upload_sessions WHERE id = ? AND team_id = ? AND user_id = ?").get(ctx.params.session, me.team_id, ctx.userId) as SessionRow | undefined;
  if (!s) throw notFound("Upload session not found", "upload_session_not_found");
  return s;
}

/** The session's bytes so far: every part is written at its own offset, so completing needs no copy. */
function partData(svc: Service, session: string) {
  return join(svc.store.partsDir, `${session}.data`);
}

/** Streams the body into `file` from `offset`, at most `limit` bytes; the count written, or "dropped". */
function writePartAt(req: IncomingMessage, file: string, offset: number, limit: number): Promise<number | "dropped"> {
  return new Promise((resolve) => {
    const fd = openSync(file, constants.O_RDWR | constants.O_CREAT, 0o600);
    let count = 0;
    let pending = Promise.resolve();
    let failed = false;
    let settled = false;
    const finish = (answer: number | "dropped") => {
      if (settled) return;
      settled = true;
      void pending.finally(() => {
        closeSync(fd);
        resolve(answer);
      });
    };
    req.on("data", (chunk: Buffer) => {
      if (failed) return;
      const room = Math.max(0, limit - count);
      const piece = chunk.subarray(0, room);
      const at = offset + count;
      count += chunk.length;
      if (piece.length === 0) return;
      req.pause();
      pending = pending.then(() => new Promise<void>((done) => write(fd, piece, 0, piece.length, at, (error) => {
        if (error) failed = true;
        req.resume();
        done();
      })));
    });
    req.on("end", () => finish(failed ? -1 : count));
    req.on("aborted", () => finish("dropped"));
    req.on("error", () => finish("dropped"));
  });
}

function partSize(s: SessionRow, index: number) {
  return Math.min(s.chunk_size, s.total_size - index * s.chunk_size);
}

/** Test-only: queues failures for the next requests of a storage path (a part's or an object's). */
export function registerStorageFaultRoutes(r: Router) {
  r.post("/test/storage-faults", async (ctx) => {
    if (!ctx.svc.settings.storageFaults) throw notFound("No route for POST /test/storage-faults", "not_found");
    const body = await ctx.body(z.object({
      path: z.string().regex(/^\/(object-parts\/|teams\/[^/]+\/objects\/)/),
      faults: z.array(z.enum(STORAGE_FAULTS)).min(1).max(1000),
    }));
    ctx.svc.store.faults.add(body.path, body.faults);
    return null;
  }, { auth: false });
  r.add("DELETE", "/test/storage-faults", (ctx) => {
    if (!ctx.svc.settings.storageFaults) throw notFound("No route for DELETE /test/storage-faults", "not_found");
    ctx.svc.store.faults.clear();
    return null;
  }, { auth: false });
}

/** The client sends 512 pixels; anything far beyond is not a profile photo. */
const AVATAR_MAX_EDGE = 4096;

export function registerUploadRoutes(r: Router) {
  r.post("/teams/:team/upload/file", async (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const { file, mime } = await multipartFile(ctx, ctx.svc.settings.maxUploadBytes);
    return uploaded(ctx.svc, ctx.svc.store.save(me.team_id, ctx.userId, file.filename || "file", mime, file.data));
  });

  r.post("/teams/:team/upload/avatar", async (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const { file, mime } = await multipartFile(ctx, 5 * 1024 * 1024);
    // Judged by the bytes: a declared image type proves nothing.
    const head = imageHead(file.data);
    if (!mime.startsWith("image/") || !head) throw badRequest("An avatar must be an image", "not_image");
    if (head.width < 1 || head.height < 1 || head.width > AVATAR_MAX_EDGE || head.height > AVATAR_MAX_EDGE) {
      throw badRequest(`An avatar must be at most ${AVATAR_MAX_EDGE} pixels a side`, "image_too_large");
    }
    return uploaded(ctx.svc, ctx.svc.store.save(me.team_id, ctx.userId, file.filename || "avatar.jpg", head.type, file.data));
  });

  r.post("/teams/:team/upload/voice", async (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const { file, fields, mime } = await multipartFile(ctx, 10 * 1024 * 1024);
    const duration = Number(fields.duration);
    if (!Number.isFinite(duration) || duration < 0 || duration > 300) throw badRequest("duration must be 0 to 300 seconds", "invalid_duration");
    const obj = ctx.svc.store.save(me.team_id, ctx.userId, file.filename || "recording.opus", mime.startsWith("application/octet") ? "audio/ogg" : mime, file.data);
    return { ...uploaded(ctx.svc, obj), duration };
  });

  r.post("/teams/:team/upload/sessions", async (ctx) => {
    const body = await ctx.body(z.object({
      file_name: z.string().trim().min(1).max(255), mime_type: z.string().max(255).default("application/octet-stream"),
      total_size: z.number().int().positive(),
    }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const limit = body.mime_type.startsWith("video/") ? ctx.svc.settings.maxVideoBytes : ctx.svc.settings.maxUploadBytes;
    if (body.total_size > limit) throw new ApiError(413, "too_large", `The file is larger than ${limit} bytes`);
    const chunk = ctx.svc.settings.chunkSize;
    const id = newId();
    const total = Math.ceil(body.total_size / chunk);
    ctx.svc.db.prepare("INSERT INTO upload_sessions (id, team_id, user_id, file_name, mime_type, total_size, chunk_size, total_chunks, status, created_at) VALUES (?,?,?,?,?,?,?,?,?,?)")
      .run(id, me.team_id, ctx.userId, safeName(body.file_name), body.mime_type, body.total_size, chunk, total, "uploading", nowIso());
    return { session_id: id, chunk_size: chunk, total_chunks: total };
  });

  r.get("/teams/:team/upload/sessions/:session", (ctx) => {
    const s = sessionOf(ctx);
    return { status: s.status, received_chunks: JSON.parse(s.received) as number[], total_chunks: s.total_chunks, chunk_size: s.chunk_size };
  });

  r.post("/teams/:team/upload/sessions/:session/parts", async (ctx) => {
    const { indexes } = await ctx.body(z.object({ indexes: z.array(z.number().int().nonnegative()).min(1).max(100) }));
    const s = sessionOf(ctx);
    if (s.status !== "uploading") throw conflict(`The upload session is ${s.status}`, "upload_session_closed");
    const urls: Record<string, string> = {};
    for (const i of indexes) {
      if (i >= s.total_chunks) throw badRequest(`Part ${i} is beyond the file's ${s.total_chunks} parts`, "invalid_part");
      urls[String(i)] = ctx.svc.store.presign("PUT", `/object-parts/${s.id}/${i}`, ctx.svc.settings.partUrlTtlSecs);
    }
    return { urls };
  });

  r.post("/teams/:team/upload/sessions/:session/complete", (ctx) => {
    const s = sessionOf(ctx);
    if (s.status === "complete" && s.object_id) return uploaded(ctx.svc, ctx.svc.store.get(s.object_id)!);
    if (s.status !== "uploading") throw conflict(`The upload session is ${s.status}`, "upload_session_closed");
    const received = new Set(JSON.parse(s.received) as number[]);
    const missing = [...Array(s.total_chunks).keys()].filter((i) => !received.has(i));
    if (missing.length) throw conflict(`Parts still missing: ${missing.slice(0, 20).join(", ")}`, "parts_missing");
    // Parts were written at their offsets into one file: completing is a rename.
    const objectId = newId();
    const data = partData(ctx.svc, s.id);
    const size = statSync(data).size;
    if (size !== s.total_size) throw conflict(`The stored parts hold ${size} of ${s.total_size} bytes`, "parts_missing");
    renameSync(data, join(ctx.svc.store.dir, objectId));
    const obj = ctx.svc.store.registerFile(objectId, s.team_id, s.user_id, s.file_name, s.mime_type, size);
    ctx.svc.db.prepare("UPDATE upload_sessions SET status = 'complete', object_id = ? WHERE id = ?").run(objectId, s.id);
    return uploaded(ctx.svc, obj);
  });

  r.delete("/teams/:team/upload/sessions/:session", (ctx) => {
    const s = sessionOf(ctx);
    if (s.status === "uploading") ctx.svc.db.prepare("UPDATE upload_sessions SET status = 'aborted' WHERE id = ?").run(s.id);
    rmSync(partData(ctx.svc, s.id), { force: true });
    return null;
  });
}

/** PUT of one part at its presigned URL: no bearer, the signature is the permission. */
export async function servePartUpload(svc: Service, req: IncomingMessage, res: ServerResponse, path: string, query: URLSearchParams) {
  const fail = (status: number, code: string, error: string) => {
    const body = JSON.stringify({ error, code });
    res.writeHead(status, { ...corsHeaders(req.headers.origin), "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) }).end(body);
  };
  const m = /^\/object-parts\/([0-9a-f-]{36})\/(\d+)$/.exec(path);
  if (!m) return fail(404, "not_found", "No such upload part");
  if (answerFault(svc.store.faults.take(path), req, res)) return;
  const verdict = svc.store.check("PUT", path, query);
  if (verdict !== "ok") {
    req.resume();
    return fail(403, verdict === "expired" ? "url_expired" : "signature_mismatch", verdict === "expired" ? "Request has expired" : "The request signature is not valid");
  }
  const s = svc.db.prepare("SELECT * FROM upload_sessions WHERE id = ?").get(m[1]) as SessionRow | undefined;
  const index = Number(m[2]);
  if (!s || s.status !== "uploading" || index >= s.total_chunks) {
    req.resume();
    return fail(404, "upload_session_not_found", "Upload session not found or closed");
  }
  const expected = partSize(s, index);
  const declared = Number(req.headers["content-length"] ?? expected);
  if (declared !== expected) {
    req.resume();
    return fail(400, "bad_part_size", `Part ${index} must be ${expected} bytes, got ${declared}`);
  }
  const written = await writePartAt(req, partData(svc, s.id), index * s.chunk_size, expected);
  if (written === "dropped") return;
  if (written !== expected) return fail(400, "bad_part_size", `Part ${index} must be ${expected} bytes, got ${written}`);
  // Re-read inside the update so parallel parts never drop each other's index.
  svc.db.transaction(() => {
    const current = svc.db.prepare("SELECT received FROM upload_sessions WHERE id = ?").pluck().get(s.id) as string;
    const set = new Set(JSON.parse(current) as number[]);
    set.add(index);
    svc.db.prepare("UPDATE upload_sessions SET received = ? WHERE id = ?").run(JSON.stringify([...set].sort((a, b) => a - b)), s.id);
  })();
  res.writeHead(200, { ...corsHeaders(req.headers.origin), ETag: `"${s.id}-${index}"`, "Content-Length": "0" }).end();
}
