import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, TestSocket, sleep, type TestServer } from "./helpers.ts";

describe("message sends the client replays and retries", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let general: string;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    general = t.channelIds.general!;
  });
  after(() => {
    delete process.env.DEMO_TRANSLATION;
    return s.stop();
  });

  const sendAndEcho = async (sock: TestSocket, payload: Record<string, unknown>) => {
    sock.send({ type: "send_message", payload: { channel_id: general, ...payload } });
    return (await sock.next((f) => f.type === "new_message" && f.payload.temp_id === payload.temp_id)).payload;
  };

  test("a replayed temp_id of a deleted message is refused, never stored again", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const cases = [
      { name: "deleted by its sender", temp: "del-1", remove: async (m: any) => api(s, "DELETE", `/teams/${t.teamId}/channels/${general}/messages/${m.id}`, t.tokens[0]) },
      { name: "root deleted with its thread", temp: "del-2", reply: true, remove: async (m: any) => api(s, "DELETE", `/teams/${t.teamId}/channels/${general}/messages/${m.thread_root_id}`, t.tokens[0]) },
    ];
    for (const c of cases) {
      let m;
      if (c.reply) {
        const root = await sendAndEcho(a, { content: "root", temp_id: `${c.temp}-root` });
        m = await sendAndEcho(a, { content: "reply", temp_id: c.temp, reply_to_id: root.id });
      } else {
        m = await sendAndEcho(a, { content: "gone soon", temp_id: c.temp });
      }
      assert.equal((await c.remove(m)).status, 204, c.name);
      const lastSeq = s.svc.db.prepare("SELECT last_seq FROM channels WHERE id = ?").pluck().get(general);
      a.send({ type: "send_message", payload: { channel_id: general, content: "gone soon", temp_id: c.temp } });
      const err = await a.type("error");
      assert.deepEqual([err.payload.temp_id, err.payload.code], [c.temp, "message_deleted"], c.name);
      assert.equal(s.svc.db.prepare("SELECT last_seq FROM channels WHERE id = ?").pluck().get(general), lastSeq, c.name);
      assert.equal(s.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE temp_id = ?").pluck().get(c.temp), 0, c.name);
    }
    a.close();
  });

  test("an expired message's temp_id stays spent", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const m = await sendAndEcho(a, { content: "expiring", temp_id: "exp-replay" });
    s.svc.db.prepare("UPDATE messages SET expires_at = ? WHERE id = ?").run(new Date(Date.now() - 1000).toISOString(), m.id);
    const { expireMessages } = await import("../src/realtime/socket.ts");
    expireMessages(s.svc);
    await a.type("messages_expired");
    a.send({ type: "send_message", payload: { channel_id: general, content: "expiring", temp_id: "exp-replay" } });
    assert.equal((await a.type("error")).payload.code, "message_deleted");
    a.close();
  });

  test("mentions are accepted as the first send gives them and as a retry reduces them", async () => {
    const a = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const reduced = { kind: "user", user_id: t.ids[2], card_id: null, start_offset: 3, length: 7 };
    const shapes = [
      { temp: "mention-first", mention: { ...reduced, display_name: "Member", is_active: true } },
      { temp: "mention-retry", mention: { kind: "user", user_id: t.ids[2], start_offset: 3, length: 7 } },
    ];
    for (const { temp, mention } of shapes) {
      const echo = await sendAndEcho(a, { content: "hi @Member", temp_id: temp, mentions: [mention] });
      assert.deepEqual(echo.mentions, [{ ...reduced, display_name: "Member", is_active: true }], temp);
    }
    a.close();
  });

  test("the translate answer carries the transcript key; the transcript and translation then come by frame", async () => {
    process.env.DEMO_TRANSLATION = "1";
    const sock = await TestSocket.open(s, t.teamId, t.tokens[1]!);
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array(Buffer.from("OggS"))]), "note.opus");
    form.append("duration", "4");
    const up = await (await fetch(`${s.base}/teams/${t.teamId}/upload/voice`, { method: "POST", headers: { Authorization: `Bearer ${t.tokens[1]}` }, body: form })).json();
    const cases = [
      { temp: "tr-text", payload: { content: "hello" }, status: "translating", transcriptFrame: false },
      { temp: "tr-voice", payload: { voice_url: up.url, voice_duration: 4 }, status: "transcribing", transcriptFrame: true },
    ];
    for (const c of cases) {
      const m = await sendAndEcho(sock, { temp_id: c.temp, ...c.payload });
      const answer = await api(s, "POST", `/teams/${t.teamId}/channels/${general}/messages/${m.id}/translate`, t.tokens[1], { target_lang: "km" });
      assert.equal(answer.status, 200, c.temp);
      assert.ok("transcript" in answer.body, c.temp);
      assert.equal(answer.body.status, c.status, c.temp);
      if (c.transcriptFrame) assert.equal((await sock.type("transcript_ready")).payload.message_id, m.id);
      assert.equal((await sock.type("translation_ready")).payload.message_id, m.id);
    }
    sock.close();
    await sleep(10);
  });
});

describe("mentioning everyone", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => s.stop());

  test("only a channel admin's everyone mention is kept; anyone else's text arrives without it", async () => {
    const general = t.channelIds.general!;
    const roleOf = (user: string) =>
      s.svc.db.prepare("SELECT role FROM channel_members WHERE channel_id = ? AND user_id = ?").pluck().get(general, user) as string;
    const roles = t.ids.map(roleOf);
    assert.ok(roles.includes("admin") && roles.includes("member"), `both kinds of sender: ${roles}`);
    for (const [i, token] of t.tokens.entries()) {
      const sent = await api(s, "POST", `/teams/${t.teamId}/channels/${general}/messages`, token, {
        content: "@everyone and @Other",
        mentions: [
          { kind: "everyone", start_offset: 0, length: 9 },
          { kind: "user", user_id: t.ids[3], start_offset: 14, length: 6 },
        ],
      });
      assert.equal(sent.status, 200, JSON.stringify(sent.body));
      const kinds = sent.body.mentions.map((m: any) => m.kind);
      assert.deepEqual(kinds, roles[i] === "admin" ? ["everyone", "user"] : ["user"], `sender ${i} (${roles[i]})`);
    }
  });

  test("over the socket too: a member's everyone mention reaches the others as plain text", async () => {
    const general = t.channelIds.general!;
    const roleOf = (user: string) =>
      s.svc.db.prepare("SELECT role FROM channel_members WHERE channel_id = ? AND user_id = ?").pluck().get(general, user) as string;
    const member = t.ids.findIndex((id) => roleOf(id) === "member");
    const other = t.ids.findIndex((id, i) => i !== member);
    const sender = await TestSocket.open(s, t.teamId, t.tokens[member]!);
    const reader = await TestSocket.open(s, t.teamId, t.tokens[other]!);
    try {
      const content = `@everyone lunch is here ${Date.now()}`;
      sender.send({ type: "send_message", payload: { channel_id: general, content, temp_id: "t-everyone", mentions: [{ kind: "everyone", start_offset: 0, length: 9 }] } });
      const echo = await sender.next((f) => f.type === "new_message" && f.payload.content === content);
      const seen = await reader.next((f) => f.type === "new_message" && f.payload.content === content);
      assert.deepEqual([echo.payload.mentions, seen.payload.mentions], [[], []]);
    } finally {
      sender.close();
      reader.close();
    }
  });
});
