import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import WebSocket from "ws";
import { startServer, type Running } from "../src/app/server.ts";
import { createTeam, sessionFor, type PersonSpec } from "../src/seed/fixtures.ts";
import type { Settings } from "../src/core/settings.ts";

export interface TestServer extends Running { base: string; dir: string; stop(): Promise<void> }

export async function startTestServer(overrides: Partial<Settings> = {}): Promise<TestServer> {
  const dir = mkdtempSync(join(tmpdir(), "halvoren-service-test-"));
  const running = await startServer({ port: 0, host: "127.0.0.1", dataDir: dir, jwtSecret: Buffer.from("test-secret-".repeat(4)), ...overrides });
  (running.svc.settings as { publicUrl: string }).publicUrl = `http://127.0.0.1:${running.port}`;
  return {
    ...running, dir, base: `http://127.0.0.1:${running.port}`,
    async stop() {
      await running.close();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export const people: PersonSpec[] = [
  { phone: "+85510000001", nickname: "Owner", role: "owner", realName: "Olivia Owner" },
  { phone: "+85510000002", nickname: "Admin", role: "admin" },
  { phone: "+85510000003", nickname: "Member", role: "member" },
  { phone: "+85510000004", nickname: "Other", role: "member" },
];

/** A team of four with "general" (default) and "news" (announcement); tokens for each person. */
export function seedTeam(s: TestServer, name = "Test team", phones = people) {
  const t = createTeam(s.svc, name, phones, [{ name: "general", isDefault: true }, { name: "news", kind: "announcement" }]);
  const tokens = t.users.map((u) => sessionFor(s.svc, u.userId).token);
  return { ...t, tokens, ids: t.users.map((u) => u.userId) };
}

export interface Answer { status: number; body: any; headers: Headers }

export async function api(s: TestServer, method: string, path: string, token?: string | null, body?: unknown, headers: Record<string, string> = {}): Promise<Answer> {
  const res = await fetch(s.base + path, {
    method,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(body !== undefined ? { "Content-Type": "application/json" } : {}), ...headers },
    body: body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed: unknown = text;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    /* plain text */
  }
  return { status: res.status, body: parsed, headers: res.headers };
}

/** A socket that records every frame it receives. */
export class TestSocket {
  frames: any[] = [];
  private waiters: { pred: (f: any) => boolean; resolve: (f: any) => void; reject: (e: Error) => void; timer: NodeJS.Timeout }[] = [];
  constructor(readonly ws: WebSocket) {
    ws.on("message", (data) => {
      const f = JSON.parse(data.toString());
      this.frames.push(f);
      for (const w of [...this.waiters]) if (w.pred(f)) {
        clearTimeout(w.timer);
        this.waiters.splice(this.waiters.indexOf(w), 1);
        w.resolve(f);
      }
    });
  }
  static open(s: TestServer, team: string, token: string): Promise<TestSocket> {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(`ws://127.0.0.1:${s.port}/ws/team/${team}?token=${encodeURIComponent(token)}`);
      const t = new TestSocket(ws);
      ws.once("open", () => resolve(t));
      ws.once("unexpected-response", (_req, res) => reject(Object.assign(new Error(`refused ${res.statusCode}`), { status: res.statusCode })));
      ws.once("error", reject);
    });
  }
  send(frame: unknown) {
    this.ws.send(JSON.stringify(frame));
  }
  /** The first frame (already received or next) matching the predicate. */
  next(pred: (f: any) => boolean, ms = 3000): Promise<any> {
    const seen = this.frames.find(pred);
    if (seen) {
      this.frames.splice(this.frames.indexOf(seen), 1);
      return Promise.resolve(seen);
    }
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("no matching frame in time")), ms);
      this.waiters.push({ pred, resolve: (f) => { this.frames.splice(this.frames.indexOf(f), 1); resolve(f); }, reject, timer });
    });
  }
  type(t: string, ms?: number) {
    return this.next((f) => f.type === t, ms);
  }
  close() {
    this.ws.close();
  }
}

export const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
