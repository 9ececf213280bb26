import { createHmac, timingSafeEqual } from "node:crypto";
import { mkdirSync, writeFileSync, existsSync, statSync, createReadStream } from "node:fs";
import { join } from "node:path";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Db } from "./db.ts";
import type { Settings } from "./settings.ts";
import { newId, nowIso } from "./ids.ts";
import { corsHeaders } from "./http.ts";

/** An object's address: its team's folder, its id and its name. */
export const OBJECT_PATH = /^\/teams\/([^/]+)\/objects\/([0-9a-f-]{36})\/[^/]+$/;

export interface StoredObject { id: string; team_id: string; owner_id: string; name: string; mime_type: string; size: number }

const amzDate = (ms: number) => new Date(ms).toISOString().replace(/[-:]/g, "").replace(/\.\d{3}/, "");
function parseAmzDate(text: string): number | null {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text);
  if (!m) return null;
  return Date.UTC(+m[1]!, +m[2]! - 1, +m[3]!, +m[4]!, +m[5]!, +m[6]!);
}

/** How a storage request may be made to fail on cue in tests. */
export const STORAGE_FAULTS = ["403", "500", "drop", "html", "truncate"] as const;
export type StorageFault = (typeof STORAGE_FAULTS)[number];

/** Failures queued per request path; each request of that path takes the next one. */
export class FaultQueue {
  private queued = new Map<string, StorageFault[]>();
  add(path: string, faults: StorageFault[]) {
    this.queued.set(path, [...(this.queued.get(path) ?? []), ...faults]);
  }
  take(path: string): StorageFault | undefined {
    const list = this.queued.get(path);
    const next = list?.shift();
    if (list && list.length === 0) this.queued.delete(path);
    return next;
  }
  clear() {
    this.queued.clear();
  }
}

/** Answers a queued fault; true when the request was answered by it. */
export function answerFault(fault: StorageFault | undefined, req: IncomingMessage, res: ServerResponse): boolean {
  if (!fault) return false;
  const cors = corsHeaders(req.headers.origin);
  if (fault === "drop") {
    // As a lost connection: no answer at all.
    req.socket.destroy();
    return true;
  }
  if (fault === "truncate") {
    res.writeHead(200, { ...cors, "Content-Type": "application/octet-stream", "Content-Length": 1000 });
    res.write(Buffer.alloc(100, 7));
    res.once("finish", () => undefined);
    setTimeout(() => req.socket.destroy(), 20);
    return true;
  }
  req.resume();
  if (fault === "html") {
    const body = "<!DOCTYPE html><html><body><h1>Service unavailable</h1></body></html>";
    res.writeHead(200, { ...cors, "Content-Type": "text/html", "Content-Length": Buffer.byteLength(body) }).end(body);
    return true;
  }
  const body = JSON.stringify(fault === "403" ? { error: "Request has expired", code: "url_expired" } : { error: "Internal error", code: "internal" });
  res.writeHead(Number(fault), { ...cors, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) }).end(body);
  return true;
}

/** Object storage on the same loopback server: files on disk, presigned URLs that really expire. */
export class ObjectStore {
  readonly dir: string;
  readonly partsDir: string;
  readonly faults = new FaultQueue();
  constructor(private db: Db, private settings: Settings) {
    this.dir = join(settings.dataDir, "objects");
    this.partsDir = join(settings.dataDir, "upload-parts");
    mkdirSync(this.dir, { recursive: true });
    mkdirSync(this.partsDir, { recursive: true });
  }

  private signature(method: string, path: string, date: string, expires: number): string {
    return createHmac("sha256", this.settings.jwtSecret).update(`${method}\n${path}\n${date}\n${expires}`).digest("hex");
  }

  presign(method: "GET" | "PUT", path: string, ttlSecs: number, nowMs = Date.now()): string {
    const date = amzDate(nowMs);
    const q = new URLSearchParams({
      "X-Amz-Algorithm": "HMAC-SHA256",
      "X-Amz-Date": date,
      "X-Amz-Expires": String(ttlSecs),
      "X-Amz-Signature": this.signature(method, path, date, ttlSecs),
    });
    return `${this.settings.publicUrl}${path}?${q.toString()}`;
  }

  /** Checks a presigned request: "ok", "expired" or "invalid". */
  check(method: string, path: string, query: URLSearchParams): "ok" | "expired" | "invalid" {
    const date = query.get("X-Amz-Date") ?? "";
    const expires = Number(query.get("X-Amz-Expires"));
    const sig = query.get("X-Amz-Signature") ?? "";
    const at = parseAmzDate(date);
    if (at === null || !Number.isInteger(expires) || expires <= 0) return "invalid";
    const expected = Buffer.from(this.signature(method, path, date, expires));
    const given = Buffer.from(sig);
    if (expected.length !== given.length || !timingSafeEqual(expected, given)) return "invalid";
    return Date.now() > at + expires * 1000 ? "expired" : "ok";
  }

  /** Objects are kept under their team's folder, as the team's storage bucket keys them. */
  objectPath(obj: Pick<StoredObject, "id" | "name" | "team_id">) {
    return `/teams/${encodeURIComponent(obj.team_id)}/objects/${obj.id}/${encodeURIComponent(obj.name)}`;
  }

  signedUrl(id: string | null | undefined): string | null {
    if (!id) return null;
    const obj = this.get(id);
    if (!obj) return null;
    return this.presign("GET", this.objectPath(obj), this.settings.signedUrlTtlSecs);
  }

  private getStmt: ReturnType<Db["prepare"]> | null = null;
  get(id: string): StoredObject | undefined {
    this.getStmt ??= this.db.prepare("SELECT id, team_id, owner_id, name, mime_type, size FROM objects WHERE id = ?");
    return this.getStmt.get(id) as StoredObject | undefined;
  }

  save(teamId: string, ownerId: string, name: string, mimeType: string, data: Buffer): StoredObject {
    const id = newId();
    writeFileSync(join(this.dir, id), data);
    const obj = { id, team_id: teamId, owner_id: ownerId, name: safeName(name), mime_type: mimeType, size: data.length };
    this.db.prepare("INSERT INTO objects (id, team_id, owner_id, name, mime_type, size, created_at) VALUES (?,?,?,?,?,?,?)")
      .run(obj.id, obj.team_id, obj.owner_id, obj.name, obj.mime_type, obj.size, nowIso());
    return obj;
  }

  registerFile(id: string, teamId: string, ownerId: string, name: string, mimeType: string, size: number): StoredObject {
    const obj = { id, team_id: teamId, owner_id: ownerId, name: safeName(name), mime_type: mimeType, size };
    this.db.prepare("INSERT INTO objects (id, team_id, owner_id, name, mime_type, size, created_at) VALUES (?,?,?,?,?,?,?)")
      .run(obj.id, obj.team_id, obj.owner_id, obj.name, obj.mime_type, obj.size, nowIso());
    return obj;
  }

  /** The object a URL of this store names, when it belongs to the team; signatures are not required here. */
  objectFromUrl(url: string | null | undefined, teamId: string): StoredObject | null {
    if (!url) return null;
    let path: string;
    try {
      path = new URL(url, this.settings.publicUrl).pathname;
    } catch {
      return null;
    }
    const m = OBJECT_PATH.exec(path);
    if (!m) return null;
    const obj = this.get(m[2]!);
    return obj && obj.team_id === teamId && decodeURIComponent(m[1]!) === teamId ? obj : null;
  }

  /** GET /teams/{team}/objects/{id}/{name}: presigned download with Range support. */
  serve(req: IncomingMessage, res: ServerResponse, path: string, query: URLSearchParams): void {
    const cors = corsHeaders(req.headers.origin);
    const fail = (status: number, code: string, error: string) => {
      const body = JSON.stringify({ error, code });
      res.writeHead(status, { ...cors, "Content-Type": "application/json", "Content-Length": Buffer.byteLength(body) }).end(body);
    };
    const m = OBJECT_PATH.exec(path);
    if (!m) return fail(404, "not_found", "No such object");
    if (answerFault(this.faults.take(path), req, res)) return;
    const verdict = this.check("GET", path, query);
    if (verdict === "expired") return fail(403, "url_expired", "Request has expired");
    if (verdict === "invalid") return fail(403, "signature_mismatch", "The request signature is not valid");
    const obj = this.get(m[2]!);
    const file = join(this.dir, m[2]!);
    if (!obj || obj.team_id !== decodeURIComponent(m[1]!) || !existsSync(file)) return fail(404, "not_found", "No such object");
    const size = statSync(file).size;
    const headers: Record<string, string | number> = {
      ...cors,
      "Content-Type": obj.mime_type,
      "Accept-Ranges": "bytes",
      "Cache-Control": "private, max-age=3600",
      "Content-Disposition": `inline; filename*=UTF-8''${encodeURIComponent(obj.name)}`,
      // Uploaded bytes are never run as a page of this origin.
      "X-Content-Type-Options": "nosniff",
      "Content-Security-Policy": "sandbox; default-src 'none'",
    };
    const range = req.headers.range;
    if (range) {
      const r = /^bytes=(\d*)-(\d*)$/.exec(range.trim());
      let start = r && r[1] ? Number(r[1]) : NaN;
      let end = r && r[2] ? Number(r[2]) : size - 1;
      if (r && !r[1] && r[2]) { start = Math.max(0, size - Number(r[2])); end = size - 1; }
      if (!r || Number.isNaN(start) || start >= size || end < start) {
        res.writeHead(416, { ...headers, "Content-Range": `bytes */${size}` }).end();
        return;
      }
      end = Math.min(end, size - 1);
      res.writeHead(206, { ...headers, "Content-Range": `bytes ${start}-${end}/${size}`, "Content-Length": end - start + 1 });
      if (req.method === "HEAD") return void res.end();
      createReadStream(file, { start, end }).pipe(res);
      return;
    }
    res.writeHead(200, { ...headers, "Content-Length": size });
    if (req.method === "HEAD") return void res.end();
    createReadStream(file).pipe(res);
  }
}

export function safeName(name: string): string {
  const base = name.replace(/[\\/]/g, "_").replace(/[\u0000-\u001f\u007f]/g, "").trim().slice(0, 200);
  return base || "file";
}
