import type { IncomingMessage, ServerResponse } from "node:http";
import { z } from "zod";
import { ApiError, badRequest } from "./errors.ts";

export const JSON_BODY_LIMIT = 1024 * 1024;

const allowedOrigins = new Set(["halvoren://localhost", "http://localhost:5174", "http://127.0.0.1:5174"]);
const extraOrigins = (process.env.CORS_ORIGINS ?? "").split(",").map((s) => s.trim()).filter(Boolean);
for (const o of extraOrigins) allowedOrigins.add(o);

/** CORS headers for the desktop page's own scheme and the web dev server. */
export function corsHeaders(origin: string | undefined): Record<string, string> {
  if (!origin || !allowedOrigins.has(origin)) return {};
  return {
    "Access-Control-Allow-Origin": origin,
    "Access-Control-Allow-Methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "Authorization, Content-Type, Range",
    "Access-Control-Expose-Headers": "Content-Length, Content-Range, Accept-Ranges",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

export function sendJson(req: IncomingMessage, res: ServerResponse, status: number, value: unknown): void {
  const headers: Record<string, string> = { ...corsHeaders(req.headers.origin), "Cache-Control": "no-store" };
  if (value === null || value === undefined || status === 204) {
    res.writeHead(204, headers).end();
    return;
  }
  const body = JSON.stringify(value);
  headers["Content-Type"] = "application/json; charset=utf-8";
  headers["Content-Length"] = String(Buffer.byteLength(body));
  res.writeHead(status, headers).end(body);
}

export function sendError(req: IncomingMessage, res: ServerResponse, err: ApiError): void {
  sendJson(req, res, err.status, { error: err.message, code: err.code });
}

/** Reads the whole body, refusing more than `limit` bytes with 413. */
export function readBody(req: IncomingMessage, limit: number): Promise<Buffer> {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers["content-length"] ?? "0");
    if (declared > limit) {
      reject(new ApiError(413, "too_large", `Request body is larger than ${limit} bytes`));
      req.resume();
      return;
    }
    const chunks: Buffer[] = [];
    let size = 0;
    let failed = false;
    req.on("data", (chunk: Buffer) => {
      if (failed) return;
      size += chunk.length;
      if (size > limit) {
        failed = true;
        reject(new ApiError(413, "too_large", `Request body is larger than ${limit} bytes`));
        return;
      }
      chunks.push(chunk);
    });
    req.on("end", () => !failed && resolve(Buffer.concat(chunks)));
    req.on("error", (e) => !failed && reject(e));
  });
}

export async function readJson(req: IncomingMessage): Promise<unknown> {
  const raw = await readBody(req, JSON_BODY_LIMIT);
  if (raw.length === 0) return undefined;
  const type = String(req.headers["content-type"] ?? "");
  if (type && !type.includes("json") && !type.startsWith("text/plain")) {
    throw new ApiError(415, "unsupported_media_type", "Expected a JSON body");
  }
  try {
    return JSON.parse(raw.toString("utf8"));
  } catch {
    throw badRequest("Body is not valid JSON", "invalid_json");
  }
}

/** Validates a value against a schema; the first issue becomes a 400 {error, code: "invalid_body"}. */
export function parseWith<T extends z.ZodType>(schema: T, value: unknown, code = "invalid_body"): z.infer<T> {
  const result = schema.safeParse(value);
  if (result.success) return result.data;
  const issue = result.error.issues[0];
  const where = issue && issue.path.length ? issue.path.join(".") + ": " : "";
  throw badRequest(`${where}${issue?.message ?? "invalid"}`, code);
}

export interface FilePart {
  field: string;
  filename: string | null;
  contentType: string | null;
  data: Buffer;
}

/** Splits a multipart/form-data body into its fields and files. */
export function parseMultipart(body: Buffer, contentType: string): { fields: Record<string, string>; files: FilePart[] } {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType);
  if (!m) throw badRequest("Expected a multipart form", "invalid_multipart");
  const boundary = Buffer.from("--" + (m[1] ?? m[2]!).trim());
  const fields: Record<string, string> = {};
  const files: FilePart[] = [];
  let pos = body.indexOf(boundary);
  if (pos < 0) throw badRequest("Malformed multipart body", "invalid_multipart");
  for (;;) {
    pos += boundary.length;
    if (body.subarray(pos, pos + 2).toString() === "--") break;
    if (body.subarray(pos, pos + 2).toString() === "\r\n") pos += 2;
    const headerEnd = body.indexOf("\r\n\r\n", pos);
    if (headerEnd < 0) throw badRequest("Malformed multipart body", "invalid_multipart");
    const headers = body.subarray(pos, headerEnd).toString("utf8");
    const next = body.indexOf(boundary, headerEnd + 4);
    if (next < 0) throw badRequest("Malformed multipart body", "invalid_multipart");
    const data = body.subarray(headerEnd + 4, next - 2);
    const disp = /content-disposition:[^\r\n]*/i.exec(headers)?.[0] ?? "";
    const name = /\bname="([^"]*)"/i.exec(disp)?.[1];
    const filename = /\bfilename="([^"]*)"/i.exec(disp)?.[1] ?? null;
    const ctype = /content-type:\s*([^\r\n]+)/i.exec(headers)?.[1]?.trim() ?? null;
    if (name !== undefined) {
      if (filename !== null) files.push({ field: name, filename, contentType: ctype, data });
      else fields[name] = data.toString("utf8");
    }
    pos = next;
  }
  return { fields, files };
}

export type Params = Record<string, string>;

export interface Route<C> {
  method: string;
  pattern: RegExp;
  keys: string[];
  handler: (ctx: C) => unknown | Promise<unknown>;
}

/** Compiles "/teams/:team/channels" into a matcher; literal segments must be registered before parameter routes. */
export function compile(path: string): { pattern: RegExp; keys: string[] } {
  const keys: string[] = [];
  const source = path
    .split("/")
    .map((seg) => {
      if (seg.startsWith(":")) {
        keys.push(seg.slice(1));
        return "([^/]+)";
      }
      return seg.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    })
    .join("/");
  return { pattern: new RegExp(`^${source}$`), keys };
}
