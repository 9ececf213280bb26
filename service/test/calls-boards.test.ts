import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { startTestServer, seedTeam, api, sleep, TestSocket, type TestServer } from "./helpers.ts";
import { startServer } from "../src/app/server.ts";
import { createDm } from "../src/seed/fixtures.ts";
import { verifyJwt } from "../src/core/jwt.ts";

describe("a ringing call across a restart of the service", () => {
  test("ends as missed on time, and its caller may call again", async () => {
    const first = await startTestServer({ mediaUrl: "ws://127.0.0.1:7999", ringTimeoutSecs: 60 });
    const t = seedTeam(first);
    const dm = createDm(first.svc, t.teamId, t.ids[0]!, t.ids[2]!);
    const start = await api(first, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "audio", device_id: "d" });
    assert.equal(start.body.call.state, "ringing");
    await first.close();
    // The same data, a shorter ring: the call's window is already over when the service comes back.
    const again = await startServer({ port: 0, host: "127.0.0.1", dataDir: first.dir, jwtSecret: Buffer.from("test-secret-".repeat(4)), ringTimeoutSecs: 1 });
    try {
      const s = { ...again, base: `http://127.0.0.1:${again.port}`, dir: first.dir, stop: async () => {} };
      const read = () => again.svc.db.prepare("SELECT state, outcome FROM calls WHERE id = ?").get(start.body.call.id) as { state: string; outcome: string | null };
      let call = read();
      for (let i = 0; i < 50 && call.state !== "ended"; i++) {
        await sleep(50);
        call = read();
      }
      assert.deepEqual(call, { state: "ended", outcome: "missed" });
      const next = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "audio", device_id: "d" });
      assert.equal(next.status, 200, JSON.stringify(next.body));
    } finally {
      await again.close();
      rmSync(first.dir, { recursive: true, force: true });
    }
  });
});

describe("calls", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let dm: string;
  before(async () => {
    s = await startTestServer({ mediaUrl: "ws://127.0.0.1:7999", ringTimeoutSecs: 1 });
    t = seedTeam(s);
    dm = createDm(s.svc, t.teamId, t.ids[0]!, t.ids[2]!);
  });
  after(() => s.stop());

  test("a direct call rings, is accepted and hung up, with every frame", async () => {
    const caller = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    const callee = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    const start = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "audio", device_id: "dev-a" });
    assert.equal(start.status, 200);
    assert.equal(start.body.call.state, "ringing");
    assert.equal(start.body.call.is_group, false);
    assert.equal(start.body.livekit.url, "ws://127.0.0.1:7999");
    const claims = verifyJwt(start.body.livekit.token, s.svc.settings.jwtSecret)!;
    assert.equal(claims.sub, `${t.ids[0]}:dev-a`);
    const id = start.body.call.id;
    const incoming = await callee.type("call_incoming");
    assert.equal(incoming.payload.call.id, id);
    assert.ok(Date.parse(incoming.payload.expires_at) > Date.now());
    await api(s, "POST", `/teams/${t.teamId}/calls/${id}/ringing`, t.tokens[2]);
    assert.equal((await caller.type("call_ringing")).payload.call_id, id);
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/calls/${id}/accept`, t.tokens[1], { device_id: "x" })).status, 404, "not in the conversation");
    const acc = await api(s, "POST", `/teams/${t.teamId}/calls/${id}/accept`, t.tokens[2], { device_id: "dev-b" });
    assert.equal(acc.body.call.state, "active");
    assert.deepEqual((await caller.type("call_accepted")).payload, { call_id: id, device_id: "dev-b" });
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/calls/active`, t.tokens[2])).body.call.id, id);
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[2], { channel_id: t.channelIds.general, kind: "audio", device_id: "d" })).body.code, "already_in_call");
    await api(s, "POST", `/teams/${t.teamId}/calls/${id}/hangup`, t.tokens[0]);
    const ended = await callee.type("call_ended");
    assert.equal(ended.payload.outcome, "completed");
    assert.equal(typeof ended.payload.duration_s, "number");
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/calls/${id}/join`, t.tokens[0], { device_id: "dev-a" })).status, 410);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/calls/active`, t.tokens[0])).body.call, null);
    caller.close();
    callee.close();
  });

  test("decline, cancel and a missed ring end with their outcomes", async () => {
    const cases: [string, number | null, string][] = [["decline", 2, "declined"], ["cancel", 0, "cancelled"], ["(wait)", null, "missed"]];
    const caller = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    for (const [action, who, outcome] of cases) {
      const start = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "video", device_id: "d" });
      if (who !== null) await api(s, "POST", `/teams/${t.teamId}/calls/${start.body.call.id}/${action}`, t.tokens[who]);
      const ended = await caller.next((f) => f.type === "call_ended" && f.payload.call_id === start.body.call.id, 3000);
      assert.equal(ended.payload.outcome, outcome);
    }
    caller.close();
  });

  test("calling someone who is already in a call ends at once as busy", async () => {
    const first = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "audio", device_id: "a" });
    await api(s, "POST", `/teams/${t.teamId}/calls/${first.body.call.id}/accept`, t.tokens[2], { device_id: "b" });
    const dm2 = createDm(s.svc, t.teamId, t.ids[3]!, t.ids[2]!);
    const second = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[3], { channel_id: dm2, kind: "audio", device_id: "c" });
    assert.equal(second.body.call.state, "ended");
    assert.equal(second.body.call.outcome, "busy");
    assert.equal("livekit" in second.body, false);
    await api(s, "POST", `/teams/${t.teamId}/calls/${first.body.call.id}/hangup`, t.tokens[0]);
  });

  test("group calls: live, join, leave, call_updated", async () => {
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[3]!);
    const g = t.channelIds.general;
    const start = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[1], { channel_id: g, kind: "audio", device_id: "d1" });
    assert.equal(start.body.call.state, "active");
    assert.equal(start.body.call.is_group, true);
    const up = await watcher.next((f) => f.type === "call_updated" && f.payload.call?.id === start.body.call.id);
    assert.deepEqual(up.payload.call.participant_ids, [t.ids[1]]);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/calls/live?channel_id=${g}`, t.tokens[3])).body.call.id, start.body.call.id);
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[3], { channel_id: g, kind: "audio", device_id: "d" })).status, 409);
    const join = await api(s, "POST", `/teams/${t.teamId}/calls/${start.body.call.id}/join`, t.tokens[3], { device_id: "d3" });
    assert.deepEqual(join.body.call.participant_ids, [t.ids[1], t.ids[3]]);
    await api(s, "POST", `/teams/${t.teamId}/calls/${start.body.call.id}/leave`, t.tokens[1]);
    await api(s, "POST", `/teams/${t.teamId}/calls/${start.body.call.id}/leave`, t.tokens[3]);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/calls/live?channel_id=${g}`, t.tokens[3])).body.call, null);
    watcher.close();
  });
});

describe("boards", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => s.stop());

  test("board document, columns, cards, labels and the change frames", async () => {
    const B = `/teams/${t.teamId}/boards`;
    const created = await api(s, "POST", B, t.tokens[2], { name: "Roadmap" });
    const board = created.body.board;
    for (const key of ["id", "team_id", "name", "created_by", "updated_at", "background_preset", "background_image", "labels", "columns", "archived_columns", "import_progress"]) assert.ok(key in board, key);
    const P = `${B}/${board.id}`;
    // A member who is not on the board cannot see it; a team admin can.
    assert.equal((await api(s, "GET", P, t.tokens[3])).status, 404);
    assert.equal((await api(s, "GET", P, t.tokens[1])).status, 200);
    const sock = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    const todo = (await api(s, "POST", `${P}/columns`, t.tokens[2], { name: "To do" })).body.board.columns[0];
    const done = (await api(s, "POST", `${P}/columns`, t.tokens[2], { name: "Done", position: 0 })).body.board.columns[0];
    assert.equal(done.name, "Done");
    const changed = await sock.type("board_changed");
    assert.equal(changed.payload.board_id, board.id);
    const withCard = await api(s, "POST", `${P}/columns/${todo.id}/cards`, t.tokens[2], { title: "Write tests" });
    const card = withCard.body.board.columns.find((c: any) => c.id === todo.id).cards[0];
    for (const key of ["id", "column_id", "position", "title", "description", "description_mentions", "label_ids", "assignees", "attachments", "comment_count", "source", "archived_at", "created_at", "updated_at"]) assert.ok(key in card, key);
    const label = (await api(s, "POST", `${P}/labels`, t.tokens[2], { name: "urgent", color: "red" })).body.board.labels[0];
    const cases: [unknown, number][] = [
      [{ title: "" }, 400], [{ title: "x".repeat(201) }, 400], [{ title: "a", archived: true }, 400], [{ color: "pink" }, 400],
      [{ label_ids: [label.id, "bogus"] }, 200], [{ assignee_ids: [t.ids[3]] }, 200], [{ description: "notes", description_mentions: [] }, 200],
    ];
    for (const [body, status] of cases) assert.equal((await api(s, "PATCH", `${P}/cards/${card.id}`, t.tokens[2], body)).status, status, JSON.stringify(body));
    const doc = (await api(s, "GET", P, t.tokens[2])).body.board;
    const c2 = doc.columns.find((c: any) => c.id === todo.id).cards[0];
    assert.deepEqual(c2.label_ids, [label.id]);
    assert.equal(c2.assignees[0].display_name, "Other");
    // The assignee was told.
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/board-notifications/unread_count`, t.tokens[3])).body.unread_count, 1);
    const feed = await api(s, "GET", `/teams/${t.teamId}/board-notifications`, t.tokens[3]);
    assert.equal(feed.body.items[0].kind, "board_card_assigned");
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/board-notifications/read`, t.tokens[3], {})).body.unread_count, 0);
    // Moving a card writes the whole order of the target column.
    assert.equal((await api(s, "PUT", `${P}/cards/order`, t.tokens[2], { column_id: done.id, card_ids: [card.id] })).status, 204);
    const moved = (await api(s, "GET", P, t.tokens[2])).body.board;
    assert.equal(moved.columns.find((c: any) => c.id === done.id).cards[0].id, card.id);
    // Comments and events.
    const com = await api(s, "POST", `${P}/cards/${card.id}/comments`, t.tokens[2], { body: "looks good", mentions: [] });
    assert.equal(com.body.author.display_name, "Member");
    const list = await api(s, "GET", `${P}/cards/${card.id}/comments`, t.tokens[2]);
    assert.equal(list.body.comments.length, 1);
    assert.deepEqual(list.body.events.map((e: any) => e.kind), ["created", "assigned", "notes_edited", "moved"]);
    assert.equal((await api(s, "PATCH", `${P}/cards/${card.id}/comments/${com.body.id}`, t.tokens[3], { body: "hijack", mentions: [] })).status, 404, "not a board member");
    // Card search and list item counts.
    assert.equal((await api(s, "GET", `${B}/cards?q=write`, t.tokens[2])).body.cards[0].column_name, "Done");
    const items = (await api(s, "GET", B, t.tokens[2])).body.boards;
    assert.deepEqual({ columns: items[0].column_count, cards: items[0].card_count }, { columns: 2, cards: 1 });
    assert.ok((await api(s, "PUT", `${P}/star`, t.tokens[2])).body.starred_at);
    assert.equal((await api(s, "DELETE", P, t.tokens[3])).status, 404);
    assert.equal((await api(s, "DELETE", P, t.tokens[2])).status, 204);
    const gone = await sock.next((f) => f.type === "board_changed" && f.payload.board === null);
    assert.equal(gone.payload.board_id, board.id);
    sock.close();
  });

  test("column limit answers 409", async () => {
    const board = (await api(s, "POST", `/teams/${t.teamId}/boards`, t.tokens[0], { name: "Full" })).body.board;
    const { COLUMN_LIMIT } = await import("../src/routes/boards.ts");
    for (let i = 0; i < COLUMN_LIMIT; i++) assert.equal((await api(s, "POST", `/teams/${t.teamId}/boards/${board.id}/columns`, t.tokens[0], { name: `c${i}` })).status, 200);
    const over = await api(s, "POST", `/teams/${t.teamId}/boards/${board.id}/columns`, t.tokens[0], { name: "one too many" });
    assert.equal(over.status, 409);
    assert.equal(over.body.code, "column_limit");
  });

  test("Trello import builds a board and refuses other files with 400", async () => {
    const exportJson = {
      name: "Imported", labels: [{ id: "l1", name: "bug", color: "red" }],
      lists: [{ id: "a", name: "Backlog", pos: 1 }, { id: "b", name: "Doing", pos: 2 }],
      cards: [{ id: "c1", name: "First", idList: "a", pos: 1, idLabels: ["l1"], desc: "hello" }, { id: "c2", name: "Second", idList: "b", pos: 1 }],
    };
    const send = async (text: string) => {
      const form = new FormData();
      form.append("file", new Blob([text], { type: "application/json" }), "trello.json");
      const r = await fetch(`${s.base}/teams/${t.teamId}/boards/import/trello`, { method: "POST", headers: { Authorization: `Bearer ${t.tokens[0]}` }, body: form });
      return { status: r.status, body: await r.json() };
    };
    const ok = await send(JSON.stringify(exportJson));
    assert.equal(ok.status, 200);
    assert.deepEqual(ok.body.board.columns.map((c: any) => c.name), ["Backlog", "Doing"]);
    assert.equal(ok.body.board.columns[0].cards[0].description, "hello");
    assert.equal(ok.body.board.labels[0].color, "red");
    for (const bad of ["not json", JSON.stringify({ hello: 1 })]) {
      const r = await send(bad);
      assert.equal(r.status, 400);
      assert.equal(r.body.code, "not_trello");
    }
  });
});

describe("translation stand-in", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => {
    delete process.env.DEMO_TRANSLATION;
    return s.stop();
  });

  test("off: 503 and /config says so; on: an asynchronous answer, then translation_ready", async () => {
    const g = t.channelIds.general!;
    const sock = await TestSocket.open(s, t.teamId, t.tokens[1]!);
    sock.send({ type: "send_message", payload: { channel_id: g, content: "hello world", temp_id: "tr-1" } });
    const m = (await sock.next((f) => f.type === "new_message" && f.payload.temp_id === "tr-1")).payload;
    const path = `/teams/${t.teamId}/channels/${g}/messages/${m.id}/translate`;
    const off = await api(s, "POST", path, t.tokens[1], { target_lang: "km" });
    assert.equal(off.status, 503);
    assert.equal((await api(s, "GET", "/config", t.tokens[1])).body.features.translation, false);
    process.env.DEMO_TRANSLATION = "1";
    assert.equal((await api(s, "GET", "/config", t.tokens[1])).body.features.translation, true);
    assert.equal((await api(s, "POST", path, t.tokens[1], { target_lang: "not a language" })).status, 400);
    const on = await api(s, "POST", path, t.tokens[1], { target_lang: "km" });
    assert.equal(on.body.status, "translating");
    const ready = await sock.type("translation_ready");
    assert.deepEqual(ready.payload, { channel_id: g, message_id: m.id, target_lang: "km", status: "ready", translation: "[km] hello world", source_lang: "en" });
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/channels/${g}/messages/${m.id}/transcribe`, t.tokens[1])).status, 422);
    sock.close();
  });
});
