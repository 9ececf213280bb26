import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { connect } from "node:net";
import { startTestServer, seedTeam, api, TestSocket, type TestServer } from "./helpers.ts";
import { createTeam, sessionFor } from "../src/seed/fixtures.ts";
import { composeMessage } from "../src/domain/compose.ts";

describe("teams, members and channels", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let stranger: string;
  let otherTeam: string;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    const o = createTeam(s.svc, "Other team", [{ phone: "+85530000001", nickname: "Boss", role: "owner" }]);
    otherTeam = o.teamId;
    stranger = sessionFor(s.svc, o.users[0]!.userId).token;
  });
  after(() => s.stop());

  test("GET /teams lists the user's teams with role, nickname and unread", async () => {
    const r = await api(s, "GET", "/teams", t.tokens[1]);
    assert.deepEqual(r.body, { teams: [{ id: t.teamId, name: "Test team", role: "admin", nickname: "Admin", unread: 0 }] });
  });

  test("no route lets a user of another team read or change this team", async () => {
    const g = t.channelIds.general;
    const cases: [string, string, unknown?][] = [
      ["GET", `/teams/${t.teamId}/members`],
      ["GET", `/teams/${t.teamId}/roster`],
      ["GET", `/teams/${t.teamId}/channels`],
      ["GET", `/teams/${t.teamId}/dms`],
      ["GET", `/teams/${t.teamId}/presence`],
      ["GET", `/teams/${t.teamId}/channels/${g}/messages`],
      ["GET", `/teams/${t.teamId}/channels/${g}/members`],
      ["POST", `/teams/${t.teamId}/channels`, { name: "sneaky" }],
      ["PUT", `/teams/${t.teamId}/channels/${g}/read`, { seq: 1 }],
      ["DELETE", `/teams/${t.teamId}/members/${t.ids[2]}`],
      ["GET", `/teams/${t.teamId}/boards`],
      ["GET", `/teams/${t.teamId}/calls/active`],
      ["POST", `/teams/${t.teamId}/upload/sessions`, { file_name: "a", mime_type: "text/plain", total_size: 3 }],
      ["DELETE", `/teams/${t.teamId}`, { confirm_name: "Test team" }],
      // A channel of this team reached through the stranger's own team.
      ["GET", `/teams/${otherTeam}/channels/${g}/messages`],
    ];
    for (const [method, path, body] of cases) {
      const r = await api(s, method, path, stranger, body);
      assert.ok(r.status === 404 || r.status === 403, `${method} ${path} answered ${r.status}`);
      assert.equal(typeof r.body.code, "string");
    }
  });

  test("member administration: roles, 409 for a taken nickname, owner-only rename, removal", async () => {
    const base = `/teams/${t.teamId}/members`;
    const cases: [number, string, string, unknown, number, string?][] = [
      [2, "POST", base, { nickname: "Newbie", phone: "+85540000001" }, 403, "not_admin"],
      [1, "POST", base, { nickname: "owner", phone: "+85540000001" }, 409, "nickname_taken"],
      [1, "POST", base, { nickname: "x", phone: "+85540000001" }, 400, "invalid_body"],
      [1, "PATCH", `${base}/${t.ids[0]}`, { role: "member" }, 403, "owner_role"],
      [1, "PUT", `${base}/${t.ids[2]}/nickname`, { nickname: "Renamed" }, 403, "not_owner"],
      [0, "PUT", `${base}/${t.ids[2]}/nickname`, { nickname: "admin" }, 409, "nickname_taken"],
      [1, "PATCH", `${base}/${t.ids[2]}`, { role: "owner" }, 400, "invalid_body"],
    ];
    for (const [who, method, path, body, status, code] of cases) {
      const r = await api(s, method, path, t.tokens[who], body);
      assert.equal(r.status, status, `${method} ${path} ${JSON.stringify(body)}`);
      if (code) assert.equal(r.body.code, code);
    }
    assert.equal((await api(s, "PUT", `/teams/${t.teamId}/members/${t.ids[0]}/nickname`, t.tokens[0], { nickname: "admin" })).status, 409);
    const added = await api(s, "POST", base, t.tokens[1], { display_name: "Nina New", nickname: "Newbie", phone: "+85540000001", role: "member" });
    assert.equal(added.status, 200);
    assert.equal(added.body.display_name, "Newbie");
    assert.match(added.body.provisioning_url, /^otpauth:\/\//);
    assert.equal(added.body.backup_codes.length, 10);
    const members = await api(s, "GET", base, t.tokens[0]);
    const nina = members.body.members.find((m: any) => m.display_name === "Newbie");
    assert.equal(nina.real_name, "Nina New", "the owner sees real names");
    const asAdmin = await api(s, "GET", base, t.tokens[1]);
    assert.equal("real_name" in asAdmin.body.members.find((m: any) => m.display_name === "Newbie"), false);
    const role = await api(s, "PATCH", `${base}/${nina.id}`, t.tokens[1], { role: "admin" });
    assert.deepEqual(role.body, { display_name: "Newbie", role: "admin" });
    const reset = await api(s, "POST", `${base}/${nina.id}/reset-totp`, t.tokens[1]);
    assert.match(reset.body.provisioning_url, /^otpauth:\/\//);
    const tok = sessionFor(s.svc, nina.id).token;
    const sock = await TestSocket.open(s, t.teamId, tok);
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    assert.equal((await api(s, "DELETE", `${base}/${nina.id}`, t.tokens[1])).status, 204);
    const upd = await watcher.next((f) => f.type === "member_update" && f.payload.action === "removed");
    assert.equal(upd.payload.user_id, nina.id);
    assert.equal((await api(s, "GET", "/teams", tok)).body.teams.length, 0);
    const roster = await api(s, "GET", `/teams/${t.teamId}/roster`, t.tokens[2]);
    assert.equal(roster.body.members.find((m: any) => m.id === nina.id).is_active, false);
    sock.close();
    watcher.close();
  });

  test("channel creation rules and errors", async () => {
    const path = `/teams/${t.teamId}/channels`;
    // Lengths count code points after trimming; each failure has its own code and the bare text.
    const cases: [unknown, number, string, string][] = [
      [{ name: "" }, 400, "channel name is required", "channel_name_required"],
      [{ name: "    " }, 400, "channel name is required", "channel_name_required"],
      [{ name: "a" }, 400, "channel name is too short", "channel_name_too_short"],
      [{ name: "🚚" }, 400, "channel name is too short", "channel_name_too_short"],
      [{ name: "x".repeat(61) }, 400, "channel name is too long", "channel_name_too_long"],
      [{ name: "🚚".repeat(61) }, 400, "channel name is too long", "channel_name_too_long"],
      [{ name: " GENERAL " }, 409, "channel name already in use", "channel_name_taken"],
    ];
    for (const [body, status, text, code] of cases) {
      const r = await api(s, "POST", path, t.tokens[2], body);
      assert.equal(r.status, status, JSON.stringify(body));
      assert.deepEqual([r.body.error, r.body.code], [text, code]);
    }
    for (const name of ["🚚".repeat(60), "y".repeat(60), "🚚🚚"]) assert.equal((await api(s, "POST", path, t.tokens[2], { name })).status, 200, name);
    const ok = await api(s, "POST", path, t.tokens[2], { name: "design", description: "Pixels" });
    const c = ok.body.channel;
    assert.equal(c.role, "admin");
    assert.equal(c.is_member, true);
    assert.equal(c.kind, "standard");
    for (const key of ["id", "team_id", "created_by", "created_at", "is_default", "is_archived", "member_count", "last_message_seq", "last_read_seq", "unread_mentions", "pinned_at", "pin_position", "hidden_at", "notify_level", "auto_delete_secs"]) assert.ok(key in c, key);
    // Only its channel admin renames it: neither someone else nor a team admin outside its admins.
    assert.equal((await api(s, "PATCH", `${path}/${c.id}`, t.tokens[3], { name: "mine" })).status, 403);
    assert.equal((await api(s, "PATCH", `${path}/${c.id}`, t.tokens[1], { name: "mine" })).status, 403);
    assert.equal((await api(s, "PATCH", `${path}/${c.id}`, t.tokens[2], { name: "design-team" })).body.channel.name, "design-team");
    assert.equal((await api(s, "PATCH", `${path}/${c.id}`, t.tokens[1], { bogus: 1 })).status, 400);
    // Pin, hide (DMs only), notify and read.
    const pin = await api(s, "PUT", `${path}/${c.id}/pin`, t.tokens[2]);
    assert.ok(pin.body.channel.pinned_at);
    assert.equal(pin.body.channel.pin_position, -1);
    assert.equal((await api(s, "PUT", `${path}/${c.id}/hide`, t.tokens[2])).status, 400);
    assert.deepEqual((await api(s, "PUT", `${path}/${c.id}/notify`, t.tokens[2], { notify_level: "mentions" })).body, { notify_level: "mentions" });
    assert.equal((await api(s, "PUT", `${path}/${c.id}/notify`, t.tokens[2], { notify_level: "loud" })).status, 400);
    // Joining and leaving push channel_membership_changed.
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    const joined = await api(s, "POST", `${path}/${c.id}/members`, t.tokens[3], { user_id: t.ids[3] });
    assert.ok(joined.body.members.some((m: any) => m.user_id === t.ids[3]));
    const f = await watcher.type("channel_membership_changed");
    assert.deepEqual(f.payload, { channel_id: c.id, user_id: t.ids[3], action: "added" });
    assert.equal((await api(s, "DELETE", `${path}/${c.id}/members/${t.ids[3]}`, t.tokens[3])).status, 204);
    assert.equal((await watcher.type("channel_membership_changed")).payload.action, "removed");
    watcher.close();
    assert.equal((await api(s, "DELETE", `${path}/${t.channelIds.general}`, t.tokens[0])).status, 400);
  });

  test("direct conversations are found or created once and carry the peer", async () => {
    const a = await api(s, "POST", `/teams/${t.teamId}/dms`, t.tokens[2], { user_id: t.ids[3] });
    const b = await api(s, "POST", `/teams/${t.teamId}/dms`, t.tokens[3], { user_id: t.ids[2] });
    assert.equal(a.body.channel.id, b.body.channel.id);
    assert.equal(a.body.channel.kind, "direct");
    assert.equal(a.body.channel.peer.id, t.ids[3]);
    assert.equal(a.body.channel.peer.display_name, "Other");
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/dms`, t.tokens[2], { user_id: t.ids[2] })).status, 400);
    const list = await api(s, "GET", `/teams/${t.teamId}/dms`, t.tokens[2]);
    assert.ok(list.body.channels.some((c: any) => c.id === a.body.channel.id));
    // Outsiders to the conversation cannot read it.
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/channels/${a.body.channel.id}/messages`, t.tokens[1])).status, 404);
    const hide = await api(s, "PUT", `/teams/${t.teamId}/channels/${a.body.channel.id}/hide`, t.tokens[2]);
    assert.ok(hide.body.channel.hidden_at);
  });
});

describe("message history pages", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let path: string;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    const g = t.channelIds.general!;
    path = `/teams/${t.teamId}/channels/${g}/messages`;
    for (let i = 1; i <= 30; i++) composeMessage(s.svc, t.teamId, t.ids[i % 3]!, { channel_id: g, content: `m${i}` });
  });
  after(() => s.stop());

  const seqs = (r: any) => r.body.messages.map((m: any) => m.seq);
  test("cursor semantics", async () => {
    const cases: [string, number[], boolean][] = [
      ["?limit=5", [30, 29, 28, 27, 26], true],
      ["?before_seq=4&limit=5", [3, 2, 1], false],
      ["?before_seq=10&limit=3", [9, 8, 7], true],
      ["?after_seq=20&limit=3", [30, 29, 28], true],
      ["?after_seq=10&before_seq=20&order=asc&limit=4", [11, 12, 13, 14], true],
      ["?after_seq=10&before_seq=15&order=asc&limit=4", [11, 12, 13, 14], false],
      ["?after_seq=30", [], false],
      ["?after_seq=27&limit=5", [30, 29, 28], false],
    ];
    for (const [q, want, more] of cases) {
      const r = await api(s, "GET", path + q, t.tokens[0]);
      assert.deepEqual(seqs(r), want, q);
      assert.equal(r.body.has_more, more, q);
    }
    assert.equal((await api(s, "GET", path + "?limit=abc", t.tokens[0])).status, 400);
  });

  test("context around a message", async () => {
    const page = await api(s, "GET", path + "?limit=30", t.tokens[0]);
    const m15 = page.body.messages.find((m: any) => m.seq === 15);
    const r = await api(s, "GET", `${path}/${m15.id}/context?limit=3`, t.tokens[0]);
    assert.equal(r.body.message.seq, 15);
    assert.deepEqual(r.body.before.map((m: any) => m.seq), [12, 13, 14]);
    assert.deepEqual(r.body.after.map((m: any) => m.seq), [16, 17, 18]);
    assert.equal(r.body.has_more_before, true);
    assert.equal(r.body.has_more_after, true);
    assert.equal((await api(s, "GET", `${path}/00000000-0000-0000-0000-000000000000/context`, t.tokens[0])).status, 404);
  });

  test("read position and unread counts", async () => {
    const r = await api(s, "PUT", `/teams/${t.teamId}/channels/${t.channelIds.general}/read`, t.tokens[3], { seq: 25 });
    assert.deepEqual(r.body, { last_read_seq: 25 });
    const lower = await api(s, "PUT", `/teams/${t.teamId}/channels/${t.channelIds.general}/read`, t.tokens[3], { seq: 5 });
    assert.deepEqual(lower.body, { last_read_seq: 25 }, "read marks never move back");
    const teams = await api(s, "GET", "/teams", t.tokens[3]);
    assert.equal(teams.body.teams[0].unread, 5);
  });
});

describe("deleting a team", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s, "Doomed");
  });
  after(() => s.stop());

  test("only the owner, only with the exact name; members hear team_deleted and lose the team", async () => {
    const path = `/teams/${t.teamId}`;
    const cases: [number, unknown, number, string][] = [
      [1, { confirm_name: "Doomed" }, 403, "not_owner"],
      [0, { confirm_name: "doomed" }, 400, "confirm_name_mismatch"],
      [0, {}, 400, "invalid_body"],
    ];
    for (const [who, body, status, code] of cases) {
      const r = await api(s, "DELETE", path, t.tokens[who], body);
      assert.equal(r.status, status);
      assert.equal(r.body.code, code);
    }
    const member = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    const closed = new Promise<number>((resolve) => member.ws.once("close", (code) => resolve(code)));
    const ok = await api(s, "DELETE", path, t.tokens[0], { confirm_name: "Doomed" });
    assert.equal(ok.status, 200);
    assert.ok(ok.body.destroyed_at);
    await member.type("team_deleted");
    assert.equal(await closed, 4004);
    assert.deepEqual((await api(s, "GET", "/teams", t.tokens[2])).body, { teams: [] });
    assert.equal((await api(s, "GET", `${path}/channels`, t.tokens[2])).status, 404);
  });
});

describe("stopping", () => {
  test("a request still arriving does not hold the stop open", async () => {
    const s = await startTestServer();
    const socket = connect(s.port, "127.0.0.1");
    const accepted = new Promise((resolve) => s.server.once("connection", resolve));
    socket.on("error", () => {});
    // Headers never finished: the connection is busy, not idle.
    socket.write("GET /api/teams HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    await accepted;
    const stopped = await Promise.race([s.stop().then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 3000))]);
    socket.destroy();
    assert.equal(stopped, true);
  });
});
