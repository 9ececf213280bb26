import type { WebSocket } from "ws";

export interface Client {
  ws: WebSocket;
  userId: string;
  sessionId: string;
  teamId: string;
  attentive: boolean;
  lastFrameAt: number;
}

type Frame = { type: string; payload: Record<string, unknown> };

/*
 * Frames written in one turn of the event loop leave in one write per socket: a burst of messages
 * to 200 sockets costs 200 system calls instead of one per frame.
 */
const corked = new Set<Client>();
function flushCorked() {
  for (const c of corked) (c.ws as unknown as { _socket?: { uncork(): void } })._socket?.uncork();
  corked.clear();
}
export function deliver(c: Client, text: string): void {
  if (c.ws.readyState !== 1) return;
  const sock = (c.ws as unknown as { _socket?: { cork(): void } })._socket;
  if (sock && !corked.has(c)) {
    sock.cork();
    if (corked.size === 0) setImmediate(flushCorked);
    corked.add(c);
  }
  c.ws.send(text);
}

/** Who is connected where, and the fan-out of server frames. */
export class Hub {
  private byTeam = new Map<string, Set<Client>>();
  private byUser = new Map<string, Set<Client>>();
  /** Called when a user's first socket in a team opens or the last one closes. */
  onPresence: (teamId: string, userId: string, online: boolean) => void = () => {};

  add(c: Client): void {
    let team = this.byTeam.get(c.teamId);
    if (!team) this.byTeam.set(c.teamId, (team = new Set()));
    const wasOnline = this.isOnline(c.teamId, c.userId);
    team.add(c);
    let user = this.byUser.get(c.userId);
    if (!user) this.byUser.set(c.userId, (user = new Set()));
    user.add(c);
    if (!wasOnline) this.onPresence(c.teamId, c.userId, true);
  }

  remove(c: Client): void {
    const team = this.byTeam.get(c.teamId);
    if (!team?.delete(c)) return;
    if (team.size === 0) this.byTeam.delete(c.teamId);
    const user = this.byUser.get(c.userId);
    user?.delete(c);
    if (user && user.size === 0) this.byUser.delete(c.userId);
    if (!this.isOnline(c.teamId, c.userId)) this.onPresence(c.teamId, c.userId, false);
  }

  isOnline(teamId: string, userId: string): boolean {
    for (const c of this.byUser.get(userId) ?? []) if (c.teamId === teamId) return true;
    return false;
  }

  onlineUsers(teamId: string): string[] {
    const ids = new Set<string>();
    for (const c of this.byTeam.get(teamId) ?? []) ids.add(c.userId);
    return [...ids];
  }

  clientsOfUser(userId: string): Iterable<Client> {
    return this.byUser.get(userId) ?? [];
  }

  clientsInTeam(teamId: string): Iterable<Client> {
    return this.byTeam.get(teamId) ?? [];
  }

  private static send(c: Client, text: string) {
    deliver(c, text);
  }

  toTeam(teamId: string, frame: Frame, except?: (c: Client) => boolean): void {
    const text = JSON.stringify(frame);
    for (const c of this.byTeam.get(teamId) ?? []) if (!except?.(c)) Hub.send(c, text);
  }

  /** Sends to the given users' sockets in one team. */
  toUsers(teamId: string, userIds: Iterable<string>, frame: Frame | ((userId: string) => Frame | null)): void {
    const shared = typeof frame === "function" ? null : JSON.stringify(frame);
    const wanted = new Set(userIds);
    const team = this.byTeam.get(teamId);
    if (!team) return;
    if (team.size <= wanted.size * 2 || !shared) {
      const perUser = new Map<string, string | null>();
      for (const c of team) {
        if (!wanted.has(c.userId)) continue;
        let text = shared;
        if (text === null) {
          if (!perUser.has(c.userId)) {
            const f = (frame as (u: string) => Frame | null)(c.userId);
            perUser.set(c.userId, f ? JSON.stringify(f) : null);
          }
          text = perUser.get(c.userId) ?? null;
        }
        if (text) Hub.send(c, text);
      }
      return;
    }
    for (const u of wanted) for (const c of this.byUser.get(u) ?? []) if (c.teamId === teamId) Hub.send(c, shared);
  }

  toUserEverywhere(userId: string, frame: Frame, exceptTeam?: string): void {
    const text = JSON.stringify(frame);
    for (const c of this.byUser.get(userId) ?? []) if (c.teamId !== exceptTeam) Hub.send(c, text);
  }

  toSession(sessionId: string, frame: Frame): void {
    const text = JSON.stringify(frame);
    for (const set of this.byUser.values()) for (const c of set) if (c.sessionId === sessionId) Hub.send(c, text);
  }

  /** Closes sockets matching the filter (revoked sessions, removed members, deleted teams). */
  closeWhere(filter: (c: Client) => boolean, code: number, reason: string): void {
    for (const set of [...this.byTeam.values()]) for (const c of [...set]) if (filter(c)) c.ws.close(code, reason);
  }

  all(): Client[] {
    return [...this.byTeam.values()].flatMap((s) => [...s]);
  }
}
