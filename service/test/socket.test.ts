import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, TestSocket, sleep, type TestServer } from "./helpers.ts";
import { createTeam, sessionFor } from "../src/seed/fixtures.ts";

describe("team socket", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let general: string;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    general = t.channelIds.general!;
  });
  after(() => s.stop());

  test("the handshake refuses bad tokens (401) and other teams (403) before opening", async () => {
    const other = createTeam(s.svc, "Elsewhere", [{ phone: "+85520000001", nickname: "Stranger", role: "owner" }]);
    const cases: [string, string, number][] = [
      [t.teamId, "junk", 401],
      [other.teamId, t.tokens[0]!, 403],
      ["no-such-team", t.tokens[0]!, 403],
    ];
    for (const [team, token, status] of cases) {
      await assert.rejects(TestSocket.open(s, team, token), (e: any) => e.status === status);
    }
  });

  test("ping is answered with pong and a parsable timestamp, no payload", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    a.send({ type: "ping", attentive: true });
    const pong = await a.type("pong");
    assert.deepEqual(Object.keys(pong).sort(), ["timestamp", "type"]);
    assert.ok(Math.abs(Date.parse(pong.timestamp) - Date.now()) < 5000);
    a.close();
  });

  test("send_message reaches every member with temp_id for the sender only, and a replay is not stored twice", async () => {
    const socks = await Promise.all(t.tokens.map((tok) => TestSocket.open(s, t.teamId, tok)));
    const frame = { type: "send_message", payload: { channel_id: general, content: "hello @Member", temp_id: "local-1-abcdef", mentions: [{ kind: "user", user_id: t.ids[2], start_offset: 6, length: 7 }] } };
    socks[0]!.send(frame);
    const echoes = await Promise.all(socks.map((x) => x.type("new_message")));
    const own = echoes[0].payload;
    assert.equal(own.temp_id, "local-1-abcdef");
    assert.equal(own.channel_id, general);
    assert.equal(own.sender_id, t.ids[0]);
    assert.equal(own.sender_name, "Owner");
    assert.equal(own.content, "hello @Member");
    assert.equal(typeof own.seq, "number");
    assert.deepEqual(own.mentions[0], { kind: "user", user_id: t.ids[2], card_id: null, start_offset: 6, length: 7, display_name: "Member", is_active: true });
    for (const e of echoes.slice(1)) {
      assert.equal(e.payload.id, own.id);
      assert.equal(e.payload.temp_id, undefined);
    }
    // The outbox replays the same frame after a reconnect.
    socks[0]!.send(frame);
    const replay = await socks[0]!.type("new_message");
    assert.equal(replay.payload.id, own.id);
    assert.equal(replay.payload.temp_id, "local-1-abcdef");
    await sleep(100);
    assert.equal(socks[1]!.frames.filter((f) => f.type === "new_message").length, 0, "others get no second copy");
    const count = s.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE temp_id = 'local-1-abcdef'").pluck().get();
    assert.equal(count, 1);
    // The mention reached the member's inbox.
    const inbox = await api(s, "GET", `/teams/${t.teamId}/mentions?kind=mention`, t.tokens[2]);
    const item = inbox.body.items[0];
    assert.equal(item.message_id, own.id);
    assert.equal(item.is_unread, true);
    for (const key of ["cursor_id", "event_at", "channel_id", "channel_name", "actor_id", "actor_name"]) assert.equal(typeof item[key], "string", key);
    assert.equal(item.actor_name, "Owner");
    // Paging by (event_at, cursor_id) never repeats an item.
    const next = await api(s, "GET", `/teams/${t.teamId}/mentions?kind=mention&before=${encodeURIComponent(item.event_at)}&before_id=${item.cursor_id}`, t.tokens[2]);
    assert.equal(next.body.items.some((i: any) => i.cursor_id === item.cursor_id), false);
    socks.forEach((x) => x.close());
  });

  test("a send replayed on a new connection after the first was cut is answered again and stored once", async () => {
    const frame = { type: "send_message", payload: { channel_id: general, content: "through a reset", temp_id: "local-2-cutcut", mentions: [], quote: false } };
    const first = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    first.send(frame);
    const stored = (await first.next((f) => f.type === "new_message" && f.payload.temp_id === "local-2-cutcut")).payload;
    // The echo died with the connection: the client's outbox sends the frame again, twice over.
    first.close();
    const second = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    second.send(frame);
    second.send(frame);
    for (const replay of [await second.next((f) => f.type === "new_message"), await second.next((f) => f.type === "new_message")]) {
      assert.equal(replay.payload.id, stored.id);
      assert.equal(replay.payload.seq, stored.seq);
      assert.equal(replay.payload.temp_id, "local-2-cutcut");
    }
    assert.equal(s.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE temp_id = 'local-2-cutcut'").pluck().get(), 1);
    second.close();
  });

  test("refused sends answer error with the temp_id", async () => {
    const member = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    const cases: [Record<string, unknown>, string][] = [
      // A pasted megabyte is refused as a message, not by closing the socket: the rows after it still get answers.
      [{ channel_id: general, content: "x".repeat(1 << 20), temp_id: "e0" }, "invalid_message"],
      [{ channel_id: t.channelIds.news, content: "not allowed", temp_id: "e1" }, "announcement_only"],
      [{ channel_id: general, content: "   ", temp_id: "e2" }, "empty_message"],
      [{ channel_id: "nope", content: "x", temp_id: "e3" }, "channel_not_found"],
      [{ channel_id: general, content: 42, temp_id: "e4" }, "invalid_message"],
      [{ channel_id: general, content: "x", temp_id: "e5", file_url: "http://127.0.0.1/objects/00000000-0000-0000-0000-000000000000/x" }, "invalid_file_url"],
      [{ channel_id: general, content: "x", temp_id: "e6", reply_to_id: "missing" }, "reply_target_not_found"],
    ];
    for (const [payload, code] of cases) {
      member.send({ type: "send_message", payload });
      const err = await member.type("error");
      assert.equal(err.payload.temp_id, payload.temp_id);
      assert.equal(err.payload.code, code);
    }
    member.close();
  });

  test("thread replies resolve to the root and raise its reply count; quotes stay in the channel", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const b = await TestSocket.open(s, t.teamId, t.tokens[1]!);
    a.send({ type: "send_message", payload: { channel_id: general, content: "root", temp_id: "r-root" } });
    const root = (await a.next((f) => f.type === "new_message" && f.payload.temp_id === "r-root")).payload;
    b.send({ type: "send_message", payload: { channel_id: general, content: "first reply", temp_id: "r-1", reply_to_id: root.id } });
    const r1 = (await b.next((f) => f.type === "new_message" && f.payload.temp_id === "r-1")).payload;
    assert.equal(r1.thread_root_id, root.id);
    // Replying to a reply lands in the same thread.
    a.send({ type: "send_message", payload: { channel_id: general, content: "reply to reply", temp_id: "r-2", reply_to_id: r1.id } });
    const r2 = (await a.next((f) => f.type === "new_message" && f.payload.temp_id === "r-2")).payload;
    assert.equal(r2.thread_root_id, root.id);
    assert.equal(r2.reply_to_id, r1.id);
    a.send({ type: "send_message", payload: { channel_id: general, content: "quoting", temp_id: "q-1", reply_to_id: root.id, quote: true } });
    const q = (await a.next((f) => f.type === "new_message" && f.payload.temp_id === "q-1")).payload;
    assert.equal(q.thread_root_id, null);
    assert.equal(q.reply_to.id, root.id);
    assert.equal(q.reply_to.content, "root");
    const thread = await api(s, "GET", `/teams/${t.teamId}/channels/${general}/messages/${root.id}/thread`, t.tokens[0]);
    assert.equal(thread.body.root.reply_count, 2);
    assert.deepEqual(thread.body.replies.map((m: any) => m.id), [r2.id, r1.id]);
    assert.equal(thread.body.has_more, false);
    // The root's author hears about the reply in the inbox.
    const inbox = await api(s, "GET", `/teams/${t.teamId}/mentions?kind=thread_reply`, t.tokens[0]);
    assert.ok(inbox.body.items.some((i: any) => i.message_id === r1.id));
    a.close();
    b.close();
  });

  test("typing is relayed to the other channel members with ttl_ms, never back to the typist", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const b = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    a.send({ type: "activity", payload: { channel_id: general, kind: "typing", state: "start" } });
    const f = await b.type("activity");
    assert.deepEqual(f.payload, { channel_id: general, user_id: t.ids[0], user_name: "Owner", kind: "typing", state: "start", ttl_ms: 6000 });
    await sleep(50);
    assert.equal(a.frames.filter((x) => x.type === "activity").length, 0);
    a.close();
    b.close();
  });

  test("presence goes online and offline with last_seen_at", async () => {
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[1]!);
    const tok = sessionFor(s.svc, t.ids[3]!).token;
    const x = await TestSocket.open(s, t.teamId, tok);
    const on = await watcher.next((f) => f.type === "presence" && f.payload.user_id === t.ids[3] && f.payload.online);
    assert.equal(on.payload.online, true);
    const p = await api(s, "GET", `/teams/${t.teamId}/presence`, t.tokens[1]);
    assert.ok(p.body.online.includes(t.ids[3]));
    x.close();
    const off = await watcher.next((f) => f.type === "presence" && f.payload.user_id === t.ids[3] && !f.payload.online);
    assert.ok(Date.parse(off.payload.last_seen_at) > 0);
    watcher.close();
  });

  test("reactions, pins, read marks and deletion push their frames", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const b = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    a.send({ type: "send_message", payload: { channel_id: general, content: "react to me", temp_id: "x-1" } });
    const m = (await a.next((f) => f.type === "new_message" && f.payload.temp_id === "x-1")).payload;
    await b.next((f) => f.type === "new_message" && f.payload.id === m.id);
    const base = `/teams/${t.teamId}/channels/${general}/messages/${m.id}`;
    assert.equal((await api(s, "PUT", `${base}/reaction`, t.tokens[2], { emoji: "👍" })).status, 204);
    const ra = await a.type("message_reactions");
    const rb = await b.type("message_reactions");
    assert.deepEqual(ra.payload.reactions, [{ emoji: "👍", count: 1, reacted: false, users: [{ id: t.ids[2], name: "Member", avatar_url: null }] }]);
    assert.equal(rb.payload.reactions[0].reacted, true);
    assert.equal(ra.payload.actor_emoji, "👍");
    assert.equal(ra.payload.message_author_id, t.ids[0]);
    assert.equal((await api(s, "DELETE", `${base}/reaction`, t.tokens[2])).status, 204);
    const gone = await a.type("message_reactions");
    assert.deepEqual(gone.payload.reactions, []);
    assert.equal("actor_emoji" in gone.payload, false);

    assert.equal((await api(s, "PUT", `${base}/pin`, t.tokens[2])).status, 204);
    const pinned = await a.type("message_pinned");
    assert.equal(pinned.payload.pinned[0].message_id, m.id);
    assert.equal(pinned.payload.pinned[0].pinned_by, t.ids[2]);
    const pins = await api(s, "GET", `/teams/${t.teamId}/channels/${general}/pins`, t.tokens[0]);
    assert.equal(pins.body.messages[0].id, m.id);

    assert.equal((await api(s, "POST", `${base}/read`, t.tokens[2])).status, 204);
    const receipt = await a.type("read_receipt");
    assert.deepEqual(receipt.payload, { channel_id: general, message_id: m.id, user_id: t.ids[2] });

    // Only the sender (within the window) or a moderator may delete.
    assert.equal((await api(s, "DELETE", base, t.tokens[2])).status, 403);
    assert.equal((await api(s, "DELETE", base, t.tokens[0])).status, 204);
    const del = await b.type("message_deleted");
    assert.deepEqual(del.payload, { channel_id: general, message_id: m.id, thread_root_id: null });
    assert.equal((await api(s, "GET", base, t.tokens[0])).status, 404);
    a.close();
    b.close();
  });

  test("auto-delete expires messages with messages_expired", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const ch = await api(s, "POST", `/teams/${t.teamId}/channels`, t.tokens[0], { name: "ephemeral" });
    const cid = ch.body.channel.id;
    const patched = await api(s, "PATCH", `/teams/${t.teamId}/channels/${cid}`, t.tokens[0], { auto_delete_secs: 1 });
    assert.equal(patched.body.channel.auto_delete_secs, 1);
    const sys = await a.next((f) => f.type === "new_message" && f.payload.kind === "auto_delete_changed");
    assert.equal(sys.payload.content, "1");
    a.send({ type: "send_message", payload: { channel_id: cid, content: "soon gone", temp_id: "exp-1" } });
    const m = (await a.next((f) => f.type === "new_message" && f.payload.temp_id === "exp-1")).payload;
    assert.ok(m.expires_at);
    const { expireMessages } = await import("../src/realtime/socket.ts");
    await sleep(1100);
    expireMessages(s.svc);
    const exp = await a.type("messages_expired");
    assert.equal(exp.payload.channel_id, cid);
    assert.ok(exp.payload.message_ids.includes(m.id));
    assert.equal(exp.payload.max_seq, m.seq);
    a.close();
  });

  test("a member looking at another team gets workspace_notification", async () => {
    const other = createTeam(s.svc, "Second", [{ phone: t.users[2]!.phone, nickname: "Member", role: "member" }, { phone: "+85520000009", nickname: "X", role: "owner" }]);
    const tok = sessionFor(s.svc, t.ids[2]!).token;
    const elsewhere = await TestSocket.open(s, other.teamId, tok);
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    a.send({ type: "send_message", payload: { channel_id: general, content: "psst", temp_id: "wn-1", mentions: [{ kind: "user", user_id: t.ids[2], start_offset: 0, length: 4 }] } });
    const n = await elsewhere.type("workspace_notification");
    assert.equal(n.payload.team_id, t.teamId);
    assert.equal(n.payload.team_name, "Test team");
    assert.equal(n.payload.type, "mention");
    assert.equal(n.payload.preview, "psst");
    assert.equal(elsewhere.frames.filter((f) => f.type === "new_message").length, 0);
    elsewhere.close();
    a.close();
  });
});
