import type { IncomingMessage, ServerResponse } from "node:http";
import type { z } from "zod";
import type { Service } from "./service.ts";
import { compile, readJson, parseWith, type Params } from "../core/http.ts";

export interface Ctx {
  svc: Service;
  req: IncomingMessage;
  res: ServerResponse;
  params: Params;
  query: URLSearchParams;
  /** Empty on routes that need no sign-in. */
  userId: string;
  sessionId: string;
  /** The JSON body checked against a schema; an absent body is read as {}. */
  body<T extends z.ZodType>(schema: T): Promise<z.infer<T>>;
}

export type Handler = (ctx: Ctx) => unknown | Promise<unknown>;
interface Entry { method: string; pattern: RegExp; keys: string[]; handler: Handler; auth: boolean; status: number }

export class Router {
  private entries: Entry[] = [];

  add(method: string, path: string, handler: Handler, opts: { auth?: boolean; status?: number } = {}) {
    const { pattern, keys } = compile(path);
    this.entries.push({ method, pattern, keys, handler, auth: opts.auth ?? true, status: opts.status ?? 200 });
  }
  get = (p: string, h: Handler, o?: { auth?: boolean }) => this.add("GET", p, h, o);
  post = (p: string, h: Handler, o?: { auth?: boolean; status?: number }) => this.add("POST", p, h, o);
  put = (p: string, h: Handler) => this.add("PUT", p, h);
  patch = (p: string, h: Handler) => this.add("PATCH", p, h);
  delete = (p: string, h: Handler) => this.add("DELETE", p, h);

  /** The route for a method and path; `methodMismatch` when only other methods match. */
  match(method: string, path: string): { entry: Entry; params: Params } | "methodMismatch" | null {
    let other = false;
    for (const e of this.entries) {
      const m = e.pattern.exec(path);
      if (!m) continue;
      if (e.method !== method) {
        other = true;
        continue;
      }
      const params: Params = {};
      e.keys.forEach((k, i) => (params[k] = decodeURIComponent(m[i + 1]!)));
      return { entry: e, params };
    }
    return other ? "methodMismatch" : null;
  }
}

export function bodyReader(req: IncomingMessage) {
  let cached: Promise<unknown> | null = null;
  return async <T extends z.ZodType>(schema: T): Promise<z.infer<T>> => {
    cached ??= readJson(req);
    const value = await cached;
    return parseWith(schema, value === undefined || value === null ? {} : value);
  };
}
