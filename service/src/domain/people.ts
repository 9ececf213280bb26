import type { Service } from "../app/service.ts";
import { forbidden, notFound } from "../core/errors.ts";

export type Role = "owner" | "admin" | "member";
export interface MemberRow {
  team_id: string; user_id: string; role: Role; nickname: string; avatar_key: string | null;
  joined_at: string; removed_at: string | null;
}

const cache = new WeakMap<Service, ReturnType<typeof statements>>();
function statements(svc: Service) {
  const db = svc.db;
  return {
    member: db.prepare("SELECT * FROM team_members WHERE team_id = ? AND user_id = ?"),
    team: db.prepare("SELECT * FROM teams WHERE id = ?"),
  };
}
function st(svc: Service) {
  let s = cache.get(svc);
  if (!s) cache.set(svc, (s = statements(svc)));
  return s;
}

export function memberRow(svc: Service, teamId: string, userId: string): MemberRow | undefined {
  return st(svc).member.get(teamId, userId) as MemberRow | undefined;
}

/** The caller's active membership; a team the caller is not in reads as absent. */
export function requireMember(svc: Service, teamId: string, userId: string): MemberRow {
  const m = memberRow(svc, teamId, userId);
  if (!m || m.removed_at) throw notFound("Team not found", "team_not_found");
  return m;
}

export function requireAdmin(svc: Service, teamId: string, userId: string): MemberRow {
  const m = requireMember(svc, teamId, userId);
  if (m.role !== "owner" && m.role !== "admin") throw forbidden("Only owners and admins can do that", "not_admin");
  return m;
}

export const isAdminRole = (role: string) => role === "owner" || role === "admin";

export function teamRow(svc: Service, teamId: string): { id: string; name: string; created_by: string; created_at: string } | undefined {
  return st(svc).team.get(teamId) as never;
}

/** Name, avatar and active flag of anyone who ever was in the team. */
export function person(svc: Service, teamId: string, userId: string): { id: string; display_name: string; avatar_url: string | null; is_active: boolean } {
  const m = memberRow(svc, teamId, userId);
  if (!m) return { id: userId, display_name: "Unknown", avatar_url: null, is_active: false };
  return { id: userId, display_name: m.nickname, avatar_url: svc.store.signedUrl(m.avatar_key), is_active: !m.removed_at };
}
