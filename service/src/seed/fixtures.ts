import type { Service } from "../app/service.ts";
import { newId, nowIso } from "../core/ids.ts";
import { newTotpSecret } from "../core/totp.ts";
import { createUser } from "../routes/auth.ts";
import { createSession } from "../domain/sessions.ts";
import type { Role } from "../domain/people.ts";

export interface PersonSpec { phone: string; nickname: string; role: Role; realName?: string; enrolled?: boolean }
export interface Created { userId: string; phone: string; nickname: string; role: Role; secret: string | null }

/** A user whose authenticator is already set up (or not, to show the enrolment step). */
export function ensureUser(svc: Service, spec: PersonSpec): Created {
  const existing = svc.db.prepare("SELECT id, totp_secret FROM users WHERE phone = ?").get(spec.phone) as { id: string; totp_secret: string | null } | undefined;
  if (existing) return { userId: existing.id, phone: spec.phone, nickname: spec.nickname, role: spec.role, secret: existing.totp_secret };
  const userId = createUser(svc, spec.phone, spec.realName ?? null);
  let secret: string | null = null;
  if (spec.enrolled !== false) {
    secret = newTotpSecret();
    svc.db.prepare("UPDATE users SET totp_secret = ?, totp_confirmed = 1, backup_code_hashes = '[]' WHERE id = ?").run(secret, userId);
  }
  return { userId, phone: spec.phone, nickname: spec.nickname, role: spec.role, secret };
}

export function createTeam(svc: Service, name: string, people: PersonSpec[], channels: { name: string; kind?: "standard" | "announcement"; isDefault?: boolean; description?: string }[] = [{ name: "general", isDefault: true }]) {
  const teamId = newId();
  const now = nowIso();
  const owner = people.find((p) => p.role === "owner") ?? people[0]!;
  const users = people.map((p) => ensureUser(svc, p));
  const ownerId = users[people.indexOf(owner)]!.userId;
  const channelIds: Record<string, string> = {};
  svc.db.transaction(() => {
    svc.db.prepare("INSERT INTO teams (id, name, created_by, created_at) VALUES (?,?,?,?)").run(teamId, name, ownerId, now);
    users.forEach((u) => svc.db.prepare("INSERT INTO team_members (team_id, user_id, role, nickname, joined_at) VALUES (?,?,?,?,?)").run(teamId, u.userId, u.role, u.nickname, now));
    for (const c of channels) {
      const id = newId();
      channelIds[c.name] = id;
      svc.db.prepare("INSERT INTO channels (id, team_id, name, description, kind, created_by, created_at, is_default) VALUES (?,?,?,?,?,?,?,?)")
        .run(id, teamId, c.name, c.description ?? null, c.kind ?? "standard", ownerId, now, c.isDefault ? 1 : 0);
      for (const u of users) svc.db.prepare("INSERT INTO channel_members (channel_id, user_id, role, joined_at) VALUES (?,?,?,?)").run(id, u.userId, u.userId === ownerId ? "admin" : "member", now);
    }
  })();
  return { teamId, users, channelIds };
}

export function createDm(svc: Service, teamId: string, a: string, b: string): string {
  const key = [a, b].sort().join(":");
  const existing = svc.db.prepare("SELECT id FROM channels WHERE team_id = ? AND dm_key = ?").pluck().get(teamId, key) as string | undefined;
  if (existing) return existing;
  const id = newId();
  const now = nowIso();
  svc.db.prepare("INSERT INTO channels (id, team_id, name, kind, created_by, created_at, dm_key) VALUES (?,?,?,?,?,?,?)").run(id, teamId, "", "direct", a, now, key);
  for (const u of [a, b]) svc.db.prepare("INSERT INTO channel_members (channel_id, user_id, role, joined_at) VALUES (?,?,?,?)").run(id, u, "member", now);
  return id;
}

/** Signs a user in without the authenticator, for tests and the benchmark. */
export function sessionFor(svc: Service, userId: string, platform = "desktop") {
  return createSession(svc, userId, platform, "fixture");
}
