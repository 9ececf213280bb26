import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, TestSocket, type TestServer } from "./helpers.ts";
import { hotp, totpCode, base32Decode, matchTotp } from "../src/core/totp.ts";
import { signJwt } from "../src/core/jwt.ts";
import { createUser } from "../src/routes/auth.ts";

describe("authenticator codes (RFC 6238, SHA-1, 30 s)", () => {
  // The RFC's SHA-1 vectors, reduced to six digits.
  const secret = Buffer.from("12345678901234567890");
  const cases: [number, string][] = [[59, "287082"], [1111111109, "081804"], [1111111111, "050471"], [1234567890, "005924"], [2000000000, "279037"]];
  for (const [t, code] of cases) test(`time ${t} gives ${code}`, () => assert.equal(hotp(secret, Math.floor(t / 30)), code));
  test("a code from the previous step still matches, two steps back does not", () => {
    const b32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    assert.deepEqual(base32Decode(b32), secret);
    const now = 1_700_000_000_000;
    assert.notEqual(matchTotp(b32, totpCode(b32, now - 30_000), now), null);
    assert.equal(matchTotp(b32, totpCode(b32, now - 90_000), now), null);
  });
});

describe("sign-in, refresh, logout and sessions", () => {
  let s: TestServer;
  let team: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer({ accessTtlSecs: 60 });
    team = seedTeam(s);
  });
  after(() => s.stop());

  const signIn = async (phone: string, secret: string, platform = "desktop") => {
    const start = await api(s, "POST", "/auth/start", null, { phone });
    assert.equal(start.status, 200);
    const v = await api(s, "POST", "/auth/verify_totp", null, { user_id: start.body.user_id, code: totpCode(secret), device: { platform, user_agent: "test agent" } });
    return v;
  };

  test("bad sign-in bodies answer 400 with a code", async () => {
    const cases: [string, unknown, string][] = [
      ["/auth/otp", {}, "invalid_body"],
      ["/auth/otp", { phone: "12345" }, "invalid_body"],
      ["/auth/start", { phone: "+1" }, "invalid_body"],
      ["/auth/verify_totp", { user_id: "x", code: "12ab56" }, "invalid_body"],
      ["/auth/refresh", {}, "invalid_body"],
      ["/auth/start", "{not json", "invalid_json"],
    ];
    for (const [path, body, code] of cases) {
      const r = await api(s, "POST", path, null, body);
      assert.equal(r.status, 400, `${path} ${JSON.stringify(body)}`);
      assert.equal(r.body.code, code);
      assert.equal(typeof r.body.error, "string");
    }
  });

  test("an unknown number is refused with sign_in_failed", async () => {
    const r = await api(s, "POST", "/auth/start", null, { phone: "+85599999999" });
    assert.equal(r.status, 404);
    assert.equal(r.body.code, "sign_in_failed");
  });

  test("a set-up user goes straight to the code; a right code signs in with a JWT carrying exp", async () => {
    const u = team.users[2]!;
    assert.equal((await api(s, "POST", "/auth/otp", null, { phone: u.phone })).status, 200);
    const start = await api(s, "POST", "/auth/start", null, { phone: u.phone });
    assert.deepEqual(start.body, { user_id: u.userId, setup_complete: true });
    const v = await signIn(u.phone, u.secret!);
    assert.equal(v.status, 200);
    const claims = JSON.parse(Buffer.from(v.body.token.split(".")[1], "base64url").toString());
    assert.equal(typeof claims.exp, "number");
    assert.ok(claims.exp > Date.now() / 1000);
    assert.equal(v.body.user.id, u.userId);
    assert.equal(v.body.user.team_id, team.teamId);
    assert.equal(v.body.user.role, "member");
    assert.equal(v.body.user.is_active, true);
    // The same code cannot be used twice.
    const again = await signIn(u.phone, u.secret!);
    assert.equal(again.status, 401);
    assert.equal(again.body.code, "invalid_code");
  });

  test("first set-up hands out a provisioning URL and backup codes, and a backup code signs in once", async () => {
    const id = createUser(s.svc, "+85510000099", null);
    s.svc.db.prepare("INSERT INTO team_members (team_id, user_id, role, nickname, joined_at) VALUES (?,?,?,?,?)").run(team.teamId, id, "member", "Newcomer", new Date().toISOString());
    const start = await api(s, "POST", "/auth/start", null, { phone: "+85510000099" });
    assert.equal(start.status, 200);
    assert.match(start.body.provisioning_url, /^otpauth:\/\/totp\/Halvoren%3A%2B85510000099\?secret=[A-Z2-7]+&issuer=Halvoren&algorithm=SHA1&digits=6&period=30$/);
    assert.equal(start.body.backup_codes.length, 10);
    // Asking again before the first use shows the same enrolment.
    const again = await api(s, "POST", "/auth/start", null, { phone: "+85510000099" });
    assert.equal(again.body.provisioning_url, start.body.provisioning_url);
    const code = start.body.backup_codes[0];
    const ok = await api(s, "POST", "/auth/verify_totp", null, { user_id: id, code, device: { platform: "desktop", user_agent: "x" } });
    assert.equal(ok.status, 200);
    const reuse = await api(s, "POST", "/auth/verify_totp", null, { user_id: id, code, device: { platform: "desktop", user_agent: "x" } });
    assert.equal(reuse.status, 401);
    assert.deepEqual((await api(s, "POST", "/auth/start", null, { phone: "+85510000099" })).body, { user_id: id, setup_complete: true });
  });

  test("five wrong codes lock sign-in for a while", async () => {
    const u = team.users[3]!;
    for (let i = 0; i < 5; i++) assert.equal((await api(s, "POST", "/auth/verify_totp", null, { user_id: u.userId, code: "000000" })).status, 401);
    const locked = await api(s, "POST", "/auth/verify_totp", null, { user_id: u.userId, code: totpCode(u.secret!) });
    assert.equal(locked.status, 429);
    assert.equal(locked.body.code, "too_many_attempts");
  });

  test("401 only for a bad or expired access token", async () => {
    const expired = signJwt({ sub: team.ids[0], sid: "x", typ: "access" }, s.svc.settings.jwtSecret, -10);
    const otherKey = signJwt({ sub: team.ids[0], sid: "x", typ: "access" }, Buffer.from("another key"), 600);
    for (const token of [null, "garbage", expired, otherKey, team.tokens[0] + "x"]) {
      const r = await api(s, "GET", "/teams", token);
      assert.equal(r.status, 401, String(token));
      assert.equal(r.body.code, "unauthorized");
    }
    assert.equal((await api(s, "GET", "/teams", team.tokens[0])).status, 200);
  });

  test("refresh rotates the refresh token; the old one and junk are refused with 401", async () => {
    const u = team.users[1]!;
    const v = await signIn(u.phone, u.secret!);
    const r1 = await api(s, "POST", "/auth/refresh", null, { refresh_token: v.body.refresh_token });
    assert.equal(r1.status, 200);
    assert.equal(typeof r1.body.token, "string");
    assert.notEqual(r1.body.refresh_token, v.body.refresh_token);
    assert.equal((await api(s, "GET", "/teams", r1.body.token)).status, 200);
    assert.equal((await api(s, "POST", "/auth/refresh", null, { refresh_token: v.body.refresh_token })).status, 401);
    assert.equal((await api(s, "POST", "/auth/refresh", null, { refresh_token: "nope" })).status, 401);
  });

  test("sessions: list marks the current one, another user's session cannot be ended, logout ends this one", async () => {
    const owner = team.users[0]!;
    const a = await signIn(owner.phone, owner.secret!, "desktop");
    const mine = await api(s, "GET", "/sessions", a.body.token);
    assert.equal(mine.status, 200);
    assert.ok(Array.isArray(mine.body));
    const current = mine.body.find((x: any) => x.current);
    assert.equal(current.platform, "desktop");
    assert.equal(current.user_agent, "test agent");
    for (const key of ["id", "created_at", "last_seen_at"]) assert.ok(key in current);
    // Someone else's session id reads as absent.
    const otherList = await api(s, "GET", "/sessions", team.tokens[2]);
    const foreign = otherList.body[0].id;
    assert.equal((await api(s, "DELETE", `/sessions/${foreign}`, a.body.token)).status, 404);
    assert.equal((await api(s, "GET", "/teams", team.tokens[2])).status, 200);
    // Ending all other sessions keeps this one.
    assert.equal((await api(s, "DELETE", "/sessions", a.body.token)).status, 204);
    assert.equal((await api(s, "GET", "/teams", team.tokens[0])).status, 401);
    assert.equal((await api(s, "GET", "/teams", a.body.token)).status, 200);
    const sock = await TestSocket.open(s, team.teamId, a.body.token);
    const closed = new Promise<number>((resolve) => sock.ws.once("close", (code) => resolve(code)));
    assert.equal((await api(s, "POST", "/auth/logout", a.body.token)).status, 204);
    assert.equal(await closed, 4001);
    assert.equal((await api(s, "GET", "/teams", a.body.token)).status, 401);
    assert.equal((await api(s, "POST", "/auth/refresh", null, { refresh_token: a.body.refresh_token })).status, 401);
  });

  test("CORS answers the page's origins and not others", async () => {
    for (const origin of ["halvoren://localhost", "http://localhost:5174"]) {
      const res = await fetch(s.base + "/teams", { method: "OPTIONS", headers: { Origin: origin, "Access-Control-Request-Method": "DELETE", "Access-Control-Request-Headers": "authorization,content-type" } });
      assert.equal(res.status, 204);
      assert.equal(res.headers.get("access-control-allow-origin"), origin);
      assert.match(res.headers.get("access-control-allow-headers") ?? "", /Authorization/);
      assert.match(res.headers.get("access-control-allow-methods") ?? "", /PATCH/);
      const get = await fetch(s.base + "/config", { headers: { Origin: origin, Authorization: `Bearer ${team.tokens[1]}` } });
      assert.equal(get.headers.get("access-control-allow-origin"), origin);
    }
    const evil = await fetch(s.base + "/teams", { method: "OPTIONS", headers: { Origin: "https://evil.example" } });
    assert.equal(evil.headers.get("access-control-allow-origin"), null);
  });

  test("config carries the upload limits and the delete window", async () => {
    const r = await api(s, "GET", "/config", team.tokens[1]);
    assert.deepEqual(r.body, {
      max_upload_size_bytes: 26214400, max_video_size_bytes: 26214400, max_video_duration_seconds: 30, upload_chunk_size: 5242880,
      message_delete_window_secs: 300, features: { translation: false, transcription: false, calls: true },
    });
  });
});
