// The inbox feeds: paging to the end without repeats, items that point at nothing left out, and
// board notifications that go with their board.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, type TestServer } from "./helpers.ts";

describe("inbox feeds", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => s.stop());

  const mentionMember = (channel: string, text = "hi @Member") =>
    api(s, "POST", `/teams/${t.teamId}/channels/${channel}/messages`, t.tokens[0], {
      content: text, mentions: [{ kind: "user", user_id: t.ids[2], start_offset: text.indexOf("@"), length: 7 }],
    });

  async function wholeFeed(path: string, cursor: (item: any) => [string, string]) {
    const seen: string[] = [];
    let query = "";
    for (let page = 0; page < 10; page++) {
      const r = await api(s, "GET", `${path}${path.includes("?") ? "&" : "?"}limit=30${query}`, t.tokens[2]);
      assert.equal(r.status, 200);
      seen.push(...r.body.items.map((i: any) => cursor(i).join("|")));
      if (!r.body.has_more) return { seen, pages: page + 1 };
      const [at, id] = cursor(r.body.items.at(-1));
      query = `&before=${encodeURIComponent(at)}&before_id=${encodeURIComponent(id)}`;
    }
    throw new Error("the feed never ended");
  }

  test("the chat feed pages to its end once per item, and drops deleted messages and left channels", async () => {
    const sent: string[] = [];
    for (let i = 0; i < 64; i++) sent.push((await mentionMember(t.channelIds.general!, `n${i} @Member`)).body.id);
    const inNews = (await mentionMember(t.channelIds.news!)).body.id;
    const path = `/teams/${t.teamId}/mentions?kind=mention`;
    const first = await wholeFeed(path, (i) => [i.event_at, i.cursor_id]);
    assert.equal(first.pages, 3);
    assert.equal(new Set(first.seen).size, first.seen.length, "no item twice");
    assert.equal(first.seen.length, 65);

    // The sender deletes one; the member leaves the news channel.
    assert.equal((await api(s, "DELETE", `/teams/${t.teamId}/channels/${t.channelIds.general}/messages/${sent[10]}`, t.tokens[0])).status, 204);
    assert.equal((await api(s, "DELETE", `/teams/${t.teamId}/channels/${t.channelIds.news}/members/${t.ids[2]}`, t.tokens[2])).status, 204);
    const items = (await api(s, "GET", `${path}&limit=100`, t.tokens[2])).body.items;
    assert.equal(items.length, 63);
    assert.equal(items.some((i: any) => i.message_id === sent[10] || i.message_id === inNews), false);
  });

  test("a reaction to an own message already read is new until the channel is read after it", async () => {
    const ch = t.channelIds.general!;
    const own = (await api(s, "POST", `/teams/${t.teamId}/channels/${ch}/messages`, t.tokens[1], { content: "read long ago" })).body;
    assert.equal((await api(s, "PUT", `/teams/${t.teamId}/channels/${ch}/read`, t.tokens[1], { seq: own.seq })).status, 200);
    const unreadOf = async () => {
      const items = (await api(s, "GET", `/teams/${t.teamId}/mentions?kind=reaction`, t.tokens[1])).body.items;
      return items.find((i: any) => i.message_id === own.id)?.is_unread;
    };
    await api(s, "PUT", `/teams/${t.teamId}/channels/${ch}/messages/${own.id}/reaction`, t.tokens[3], { emoji: "🎉" });
    assert.equal(await unreadOf(), true, "a new reaction is unread");
    assert.equal((await api(s, "PUT", `/teams/${t.teamId}/channels/${ch}/read`, t.tokens[1], { seq: own.seq })).status, 200);
    assert.equal(await unreadOf(), false, "reading the channel reads it");
    await api(s, "PUT", `/teams/${t.teamId}/channels/${ch}/messages/${own.id}/reaction`, t.tokens[3], { emoji: "👍" });
    assert.equal(await unreadOf(), true, "a changed reaction is new again");
  });

  test("a reaction by another member reaches the author's feed, not the reactor's", async () => {
    const own = (await api(s, "POST", `/teams/${t.teamId}/channels/${t.channelIds.general}/messages`, t.tokens[2], { content: "my note" })).body;
    await api(s, "PUT", `/teams/${t.teamId}/channels/${t.channelIds.general}/messages/${own.id}/reaction`, t.tokens[3], { emoji: "👍" });
    const mine = (await api(s, "GET", `/teams/${t.teamId}/mentions?kind=reaction`, t.tokens[2])).body.items;
    assert.deepEqual(mine.map((i: any) => [i.kind, i.emoji, i.actor_name, i.message_id]), [["reaction", "👍", "Other", own.id]]);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/mentions?kind=reaction`, t.tokens[3])).body.items.length, 0);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/mentions?kind=bogus`, t.tokens[2])).status, 400);
  });

  test("board notifications go with their deleted board, count included", async () => {
    const B = `/teams/${t.teamId}/boards`;
    const board = (await api(s, "POST", B, t.tokens[0], { name: "Roadmap" })).body.board;
    const column = (await api(s, "POST", `${B}/${board.id}/columns`, t.tokens[0], { name: "To do" })).body.board.columns[0];
    for (let i = 0; i < 3; i++) {
      const doc = (await api(s, "POST", `${B}/${board.id}/columns/${column.id}/cards`, t.tokens[0], { title: `card ${i}` })).body.board;
      const card = doc.columns[0].cards.find((c: any) => c.title === `card ${i}`);
      await api(s, "PATCH", `${B}/${board.id}/cards/${card.id}`, t.tokens[0], { assignee_ids: [t.ids[2]] });
    }
    const feed = `/teams/${t.teamId}/board-notifications`;
    const before = (await api(s, "GET", `${feed}?limit=2`, t.tokens[2])).body;
    assert.deepEqual([before.items.length, before.has_more, before.unread_count], [2, true, 3]);
    assert.equal((await api(s, "DELETE", `${B}/${board.id}`, t.tokens[0])).status, 204);
    const after = (await api(s, "GET", feed, t.tokens[2])).body;
    assert.deepEqual([after.items.length, after.has_more, after.unread_count], [0, false, 0]);
  });
});
