import { randomBytes, createHash } from "node:crypto";
import type { Service } from "../app/service.ts";
import { signJwt, verifyJwt } from "../core/jwt.ts";
import { newId, nowIso } from "../core/ids.ts";

const hash = (t: string) => createHash("sha256").update(t).digest("hex");

export interface Principal { userId: string; sessionId: string }

export function issueAccessToken(svc: Service, userId: string, sessionId: string): string {
  return signJwt({ sub: userId, sid: sessionId, typ: "access" }, svc.settings.jwtSecret, svc.settings.accessTtlSecs);
}

export function createSession(svc: Service, userId: string, platform: string, userAgent: string) {
  const refresh = randomBytes(32).toString("base64url");
  const id = newId();
  const now = nowIso();
  svc.db.prepare("INSERT INTO sessions (id, user_id, refresh_hash, refresh_expires_at, platform, user_agent, created_at, last_seen_at) VALUES (?,?,?,?,?,?,?,?)")
    .run(id, userId, hash(refresh), Date.now() + svc.settings.refreshTtlSecs * 1000, platform, userAgent, now, now);
  return { sessionId: id, token: issueAccessToken(svc, userId, id), refreshToken: refresh };
}

/** Rotates a refresh token: the old one stops working at once. */
export function refreshSession(svc: Service, refreshToken: string): { token: string; refreshToken: string } | null {
  const row = svc.db.prepare("SELECT s.id, s.user_id, s.refresh_expires_at, u.is_active FROM sessions s JOIN users u ON u.id = s.user_id WHERE s.refresh_hash = ?")
    .get(hash(refreshToken)) as { id: string; user_id: string; refresh_expires_at: number; is_active: number } | undefined;
  if (!row || row.refresh_expires_at < Date.now() || !row.is_active) return null;
  const next = randomBytes(32).toString("base64url");
  svc.db.prepare("UPDATE sessions SET refresh_hash = ?, refresh_expires_at = ?, last_seen_at = ? WHERE id = ?")
    .run(hash(next), Date.now() + svc.settings.refreshTtlSecs * 1000, nowIso(), row.id);
  return { token: issueAccessToken(svc, row.user_id, row.id), refreshToken: next };
}

const lastTouch = new Map<string, number>();

/** The signed-in user of a bearer token whose session still exists. */
export function authenticate(svc: Service, token: string | null | undefined): Principal | null {
  if (!token) return null;
  const claims = verifyJwt(token, svc.settings.jwtSecret);
  if (!claims || claims.typ !== "access" || typeof claims.sub !== "string" || typeof claims.sid !== "string") return null;
  const alive = svc.db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?").get(claims.sid, claims.sub);
  if (!alive) return null;
  const now = Date.now();
  if ((lastTouch.get(claims.sid) ?? 0) < now - 60_000) {
    lastTouch.set(claims.sid, now);
    svc.db.prepare("UPDATE sessions SET last_seen_at = ? WHERE id = ?").run(nowIso(), claims.sid);
  }
  return { userId: claims.sub, sessionId: claims.sid };
}

export function revokeSession(svc: Service, sessionId: string): void {
  svc.db.prepare("DELETE FROM sessions WHERE id = ?").run(sessionId);
  svc.hub.closeWhere((c) => c.sessionId === sessionId, 4001, "session ended");
}
