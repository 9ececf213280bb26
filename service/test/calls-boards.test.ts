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
    // A ring long enough for a loaded machine's answers; the missed-ring case shortens its own.
    s = await startTestServer({ mediaUrl: "ws://127.0.0.1:7999", ringTimeoutSecs: 30 });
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
      s.svc.settings.ringTimeoutSecs = who === null ? 1 : 30;
      const start = await api(s, "POST", `/teams/${t.teamId}/calls`, t.tokens[0], { channel_id: dm, kind: "video", device_id: "d" });
      if (who !== null) await api(s, "POST", `/teams/${t.teamId}/calls/${start.body.call.id}/${action}`, t.tokens[who]);
      const ended = await caller.next((f) => f.type === "call_ended" && f.payload.call_id === start.body.call.id, 3000);
      assert.equal(ended.payload.outcome, outcome);
    }
    s.svc.settings.ringTimeoutSecs = 30;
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

  test("positions are 0-based indexes within a list, archived cards counted apart", async () => {
    const P = `/teams/${t.teamId}/boards/${(await api(s, "POST", `/teams/${t.teamId}/boards`, t.tokens[0], { name: "Order" })).body.board.id}`;
    const col = (await api(s, "POST", `${P}/columns`, t.tokens[0], { name: "Only" })).body.board.columns[0];
    const ids: string[] = [];
    for (const title of ["one", "two", "three"]) {
      const doc = (await api(s, "POST", `${P}/columns/${col.id}/cards`, t.tokens[0], { title })).body.board;
      ids.push(doc.columns[0].cards.at(-1).id);
    }
    await api(s, "PATCH", `${P}/cards/${ids[0]}`, t.tokens[0], { archived: true });
    const doc = (await api(s, "POST", `${P}/columns/${col.id}/cards`, t.tokens[0], { title: "four" })).body.board;
    assert.deepEqual(doc.columns[0].cards.map((c: any) => [c.title, c.position]), [["two", 0], ["three", 1], ["four", 2]]);
    assert.deepEqual(doc.columns[0].archived_cards.map((c: any) => [c.title, c.position]), [["one", 0]]);
  });

  test("a move records column names, and a move over the card limit changes nothing", async () => {
    const { CARD_LIMIT } = await import("../src/routes/boards.ts");
    const P = `/teams/${t.teamId}/boards/${(await api(s, "POST", `/teams/${t.teamId}/boards`, t.tokens[0], { name: "Limits" })).body.board.id}`;
    const from = (await api(s, "POST", `${P}/columns`, t.tokens[0], { name: "Backlog" })).body.board.columns[0];
    const to = (await api(s, "POST", `${P}/columns`, t.tokens[0], { name: "Doing" })).body.board.columns[1];
    const doc = (await api(s, "POST", `${P}/columns/${from.id}/cards`, t.tokens[0], { title: "Mover" })).body.board;
    const mover = doc.columns[0].cards[0].id;
    assert.equal((await api(s, "PUT", `${P}/cards/order`, t.tokens[0], { column_id: to.id, card_ids: [mover] })).status, 204);
    const events = (await api(s, "GET", `${P}/cards/${mover}/comments`, t.tokens[0])).body.events;
    assert.deepEqual(events.filter((e: any) => e.kind === "moved").map((e: any) => [e.from, e.to]), [["Backlog", "Doing"]]);
    await api(s, "PUT", `${P}/cards/order`, t.tokens[0], { column_id: from.id, card_ids: [mover] });
    // Fill the target to the limit straight in the store: the route is what is under test.
    const boardId = P.split("/").at(-1);
    const insert = s.svc.db.prepare("INSERT INTO board_cards (id, board_id, column_id, position, title, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?)");
    const filler = Array.from({ length: CARD_LIMIT }, (_, i) => `fill-${boardId}-${i}`);
    s.svc.db.transaction(() => filler.forEach((id, i) => insert.run(id, boardId, to.id, i, `f${i}`, t.ids[0], "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z")))();
    const refused = await api(s, "PUT", `${P}/cards/order`, t.tokens[0], { column_id: to.id, card_ids: [...filler, mover] });
    assert.equal(refused.status, 409);
    assert.equal(refused.body.code, "card_limit");
    const after = (await api(s, "GET", P, t.tokens[0])).body.board;
    assert.deepEqual(after.columns[0].cards.map((c: any) => c.id), [mover]);
    assert.equal(after.columns[1].cards.length, CARD_LIMIT);
    const moves = (await api(s, "GET", `${P}/cards/${mover}/comments`, t.tokens[0])).body.events.filter((e: any) => e.kind === "moved");
    assert.equal(moves.length, 2);
  });

  test("only the owner renames, deletes and chooses members; every change is pushed as board_changed", async () => {
    const B = `/teams/${t.teamId}/boards`;
    const board = (await api(s, "POST", B, t.tokens[2], { name: "Owned" })).body.board;
    const P = `${B}/${board.id}`;
    assert.equal((await api(s, "POST", `${P}/members`, t.tokens[2], { user_id: t.ids[3] })).status, 200);
    // Token 0 is the team owner, 1 an admin, 3 a board member: none of them owns this board.
    const refused: [string, string, unknown?][] = [
      ["PATCH", P, { name: "Taken" }], ["DELETE", P], ["POST", `${P}/members`, { user_id: t.ids[0] }], ["DELETE", `${P}/members/${t.ids[3]}`],
    ];
    for (const who of [0, 1, 3]) {
      for (const [method, path, body] of refused) {
        const r = await api(s, method, path, t.tokens[who], body);
        assert.equal(r.status, 403, `${who} ${method} ${path}`);
        assert.equal(r.body.code, "not_board_owner");
      }
    }
    assert.equal((await api(s, "DELETE", `${P}/members/${t.ids[2]}`, t.tokens[2])).body.code, "owner_stays");
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[3]!);
    const col = (await api(s, "POST", `${P}/columns`, t.tokens[2], { name: "Col" })).body.board.columns[0];
    const cardId = (await api(s, "POST", `${P}/columns/${col.id}/cards`, t.tokens[3], { title: "c" })).body.board.columns[0].cards[0].id;
    const changes: [string, string, unknown?][] = [
      ["PATCH", P, { name: "Renamed" }], ["PUT", `${P}/background`, { preset: "ocean" }], ["PUT", `${P}/columns/order`, { column_ids: [col.id] }],
      ["PATCH", `${P}/columns/${col.id}`, { name: "Col 2" }], ["PATCH", `${P}/cards/${cardId}`, { title: "c2" }], ["PUT", `${P}/cards/order`, { column_id: col.id, card_ids: [cardId] }],
      ["POST", `${P}/columns/${col.id}/cards/archive`], ["DELETE", `${P}/cards/${cardId}`], ["DELETE", `${P}/columns/${col.id}`],
    ];
    for (const [method, path, body] of changes) {
      watcher.frames.length = 0;
      assert.ok((await api(s, method, path, t.tokens[2], body)).status < 300, `${method} ${path}`);
      await watcher.next((f) => f.type === "board_changed" && f.payload.board_id === board.id);
    }
    assert.equal((await api(s, "DELETE", P, t.tokens[2])).status, 204);
    await watcher.next((f) => f.type === "board_changed" && f.payload.board === null);
    watcher.close();
  });

  test("Trello import builds a board and refuses other files with 400", async () => {
    const exportJson = {
      name: "Imported", labels: [{ id: "l1", name: "bug", color: "red" }],
      lists: [{ id: "a", name: "Backlog", pos: 1 }, { id: "b", name: "Doing", pos: 2 }],
      cards: [{ id: "c1", name: "First", idList: "a", pos: 1, idLabels: ["l1"], desc: "hello" }, { id: "c2", name: "<b>Second</b>", idList: "b", pos: 1 }],
      checklists: [{ idCard: "c1", name: "Steps", pos: 1, checkItems: [{ name: "plan", state: "complete", pos: 1 }, { name: "ship", state: "incomplete", pos: 2 }] }],
      actions: [
        { type: "commentCard", date: "2026-01-03T00:00:00.000Z", data: { card: { id: "c1" }, text: "second" } },
        { type: "commentCard", date: "2026-01-02T00:00:00.000Z", data: { card: { id: "c1" }, text: "first" } },
        { type: "updateCard", data: { card: { id: "c1" } } },
      ],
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
    const first = ok.body.board.columns[0].cards[0];
    assert.equal(first.description, "hello\n\nSteps\n[x] plan\n[ ] ship");
    assert.equal(ok.body.board.columns[1].cards[0].title, "<b>Second</b>");
    assert.equal(ok.body.board.labels[0].color, "red");
    const P = `/teams/${t.teamId}/boards/${ok.body.board.id}`;
    assert.deepEqual((await api(s, "GET", `${P}/cards/${first.id}/comments`, t.tokens[0])).body.comments.map((c: any) => c.body), ["first", "second"]);
    for (const bad of ["not json", "{\"name\": \"cut", JSON.stringify({ hello: 1 }), JSON.stringify([1, 2])]) {
      const r = await send(bad);
      assert.equal(r.status, 400);
      assert.equal(r.body.code, "not_trello");
    }
    const junk = await send(JSON.stringify({ name: "Junk", lists: [null, 3, { id: "x", name: "Kept" }], cards: [null, "c", { idList: "x", name: "Only" }], labels: [null] }));
    assert.deepEqual(junk.body.board.columns.map((c: any) => [c.name, c.cards.map((x: any) => x.title)]), [["Kept", ["Only"]]]);
    const big = await send(" ".repeat(21 * 1024 * 1024));
    assert.equal(big.status, 413);
    assert.equal(big.body.error, "The export file is larger than 20 MB");
    const boards = (await api(s, "GET", `/teams/${t.teamId}/boards`, t.tokens[0])).body.boards.map((b: any) => b.name);
    assert.equal(boards.filter((n: string) => n === "Imported").length, 1, "a refused file leaves no board behind");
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
