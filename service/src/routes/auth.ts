import { z } from "zod";
import type { Router } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { ApiError, badRequest, notFound, unauthorized } from "../core/errors.ts";
import { matchTotp, newTotpSecret, newBackupCodes, provisioningUrl, hashCode } from "../core/totp.ts";
import { nowIso, newId } from "../core/ids.ts";
import { createSession, refreshSession, authenticate, revokeSession } from "../domain/sessions.ts";
import { translationEnabled } from "./translation.ts";

export const phoneSchema = z.string().trim().regex(/^\+[1-9]\d{7,14}$/, "phone must be an international number like +85512345678");
const MAX_FAILURES = 5;
const FAILURE_WINDOW_MS = 5 * 60_000;

interface UserRow {
  id: string; phone: string; totp_secret: string | null; totp_confirmed: number; totp_last_step: number;
  pending_backup_codes: string | null; backup_code_hashes: string; is_active: number;
}

/** Starts (or restarts) an authenticator enrolment: a new secret and backup codes, shown until first use. */
export function beginEnrolment(svc: Service, userId: string, phone: string) {
  const secret = newTotpSecret();
  const codes = newBackupCodes();
  svc.db.prepare("UPDATE users SET totp_secret = ?, totp_confirmed = 0, totp_last_step = 0, pending_backup_codes = ?, backup_code_hashes = ? WHERE id = ?")
    .run(secret, JSON.stringify(codes), JSON.stringify(codes.map(hashCode)), userId);
  return { provisioning_url: provisioningUrl(secret, phone), backup_codes: codes };
}

export function createUser(svc: Service, phone: string, realName: string | null): string {
  const id = newId();
  svc.db.prepare("INSERT INTO users (id, phone, real_name, created_at) VALUES (?,?,?,?)").run(id, phone, realName, nowIso());
  return id;
}

function firstTeam(svc: Service, userId: string) {
  return svc.db.prepare("SELECT tm.* FROM team_members tm JOIN teams t ON t.id = tm.team_id WHERE tm.user_id = ? AND tm.removed_at IS NULL ORDER BY tm.joined_at LIMIT 1")
    .get(userId) as { team_id: string; role: string; nickname: string; avatar_key: string | null } | undefined;
}

export function userRecord(svc: Service, userId: string) {
  const u = svc.db.prepare("SELECT id, phone, real_name, is_active FROM users WHERE id = ?").get(userId) as { id: string; phone: string; real_name: string | null; is_active: number };
  const team = firstTeam(svc, userId);
  return {
    id: u.id, phone: u.phone, real_name: u.real_name, display_name: team?.nickname ?? u.phone,
    avatar_url: svc.store.signedUrl(team?.avatar_key), team_id: team?.team_id ?? null, role: team?.role ?? null,
    is_active: !!u.is_active && !!team,
  };
}

export function registerAuthRoutes(r: Router) {
  r.post("/auth/otp", async (ctx) => {
    await ctx.body(z.object({ phone: phoneSchema }));
    // Codes come from the authenticator app; nothing is sent by text message.
    return { sent: false, method: "authenticator" };
  }, { auth: false });

  r.post("/auth/start", async (ctx) => {
    const { phone } = await ctx.body(z.object({ phone: phoneSchema }));
    const user = ctx.svc.db.prepare("SELECT * FROM users WHERE phone = ?").get(phone) as UserRow | undefined;
    if (!user) throw notFound("No account uses this number. Ask a team admin to add you.", "sign_in_failed");
    if (!user.is_active || !firstTeam(ctx.svc, user.id)) throw new ApiError(403, "account_deactivated", "This account is deactivated");
    if (user.totp_confirmed) return { user_id: user.id, setup_complete: true };
    if (!user.totp_secret || !user.pending_backup_codes) {
      return { user_id: user.id, ...beginEnrolment(ctx.svc, user.id, user.phone), setup_complete: false };
    }
    return {
      user_id: user.id, provisioning_url: provisioningUrl(user.totp_secret, user.phone),
      backup_codes: JSON.parse(user.pending_backup_codes) as string[], setup_complete: false,
    };
  }, { auth: false });

  r.post("/auth/verify_totp", async (ctx) => {
    const body = await ctx.body(z.object({
      user_id: z.string().min(1).max(64),
      code: z.string().trim().regex(/^\d{6}$/, "code must be 6 digits"),
      device: z.object({ platform: z.enum(["desktop", "web", "ios", "android"]), user_agent: z.string().max(512) }).partial().optional(),
    }));
    const svc = ctx.svc;
    const user = svc.db.prepare("SELECT * FROM users WHERE id = ?").get(body.user_id) as UserRow | undefined;
    if (!user) throw unauthorized("Sign-in failed", "sign_in_failed");
    if (!user.is_active || !firstTeam(svc, user.id)) throw new ApiError(403, "account_deactivated", "This account is deactivated");
    if (!user.totp_secret) throw badRequest("Set up your authenticator first", "setup_required");
    const since = Date.now() - FAILURE_WINDOW_MS;
    const failures = svc.db.prepare("SELECT COUNT(*) FROM sign_in_failures WHERE user_id = ? AND at > ?").pluck().get(user.id, since) as number;
    if (failures >= MAX_FAILURES) throw new ApiError(429, "too_many_attempts", "Too many wrong codes. Wait a few minutes and try again.");
    const step = matchTotp(user.totp_secret, body.code);
    let ok = step !== null && step > user.totp_last_step;
    if (ok) {
      svc.db.prepare("UPDATE users SET totp_last_step = ? WHERE id = ?").run(step, user.id);
    } else if (step === null) {
      const hashes = JSON.parse(user.backup_code_hashes) as string[];
      const idx = hashes.indexOf(hashCode(body.code));
      if (idx >= 0) {
        hashes.splice(idx, 1);
        svc.db.prepare("UPDATE users SET backup_code_hashes = ? WHERE id = ?").run(JSON.stringify(hashes), user.id);
        ok = true;
      }
    }
    if (!ok) {
      svc.db.prepare("INSERT INTO sign_in_failures (user_id, at) VALUES (?, ?)").run(user.id, Date.now());
      throw unauthorized("That code is not valid", "invalid_code");
    }
    svc.db.prepare("DELETE FROM sign_in_failures WHERE user_id = ?").run(user.id);
    if (!user.totp_confirmed) svc.db.prepare("UPDATE users SET totp_confirmed = 1, pending_backup_codes = NULL WHERE id = ?").run(user.id);
    const s = createSession(svc, user.id, body.device?.platform ?? "web", body.device?.user_agent ?? String(ctx.req.headers["user-agent"] ?? ""));
    return { token: s.token, refresh_token: s.refreshToken, user: userRecord(svc, user.id) };
  }, { auth: false });

  r.post("/auth/refresh", async (ctx) => {
    const { refresh_token } = await ctx.body(z.object({ refresh_token: z.string().min(1).max(200) }));
    const next = refreshSession(ctx.svc, refresh_token);
    if (!next) throw unauthorized("Refresh token is not valid", "invalid_refresh_token");
    return { token: next.token, refresh_token: next.refreshToken };
  }, { auth: false });

  r.post("/auth/logout", (ctx) => {
    const header = String(ctx.req.headers.authorization ?? "");
    const p = authenticate(ctx.svc, header.startsWith("Bearer ") ? header.slice(7) : null);
    if (p) revokeSession(ctx.svc, p.sessionId);
    return null;
  }, { auth: false });

  r.get("/sessions", (ctx) => {
    const rows = ctx.svc.db.prepare("SELECT id, platform, user_agent, created_at, last_seen_at FROM sessions WHERE user_id = ? ORDER BY last_seen_at DESC").all(ctx.userId) as { id: string }[];
    return rows.map((s) => ({ ...s, current: s.id === ctx.sessionId }));
  });

  r.delete("/sessions/:session", (ctx) => {
    const own = ctx.svc.db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?").get(ctx.params.session, ctx.userId);
    if (!own) throw notFound("Session not found", "session_not_found");
    revokeSession(ctx.svc, ctx.params.session!);
    return null;
  });

  r.delete("/sessions", (ctx) => {
    const others = ctx.svc.db.prepare("SELECT id FROM sessions WHERE user_id = ? AND id != ?").pluck().all(ctx.userId, ctx.sessionId) as string[];
    for (const id of others) revokeSession(ctx.svc, id);
    return null;
  });

  r.get("/config", (ctx) => {
    const s = ctx.svc.settings;
    return {
      max_upload_size_bytes: s.maxUploadBytes, max_video_size_bytes: s.maxVideoBytes, max_video_duration_seconds: s.maxVideoSecs,
      upload_chunk_size: s.chunkSize, message_delete_window_secs: s.deleteWindowSecs,
      features: { translation: translationEnabled(), transcription: translationEnabled(), calls: true },
    };
  });
}
