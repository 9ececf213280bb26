import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, TestSocket, type TestServer } from "./helpers.ts";

// People of the seeded team: 0 owner, 1 team admin, 2 member, 3 member.
describe("who may delete a message", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let general: string;
  before(async () => {
    s = await startTestServer({ deleteWindowSecs: 300 });
    t = seedTeam(s);
    general = t.channelIds.general!;
  });
  after(() => s.stop());

  const post = async (sender: number, ageSecs: number) => {
    const res = await api(s, "POST", `/teams/${t.teamId}/channels/${general}/messages`, t.tokens[sender], { content: `by ${sender}` });
    assert.equal(res.status < 300, true, JSON.stringify(res.body));
    const id = res.body.id ?? res.body.message?.id;
    s.svc.db.prepare("UPDATE messages SET created_at = ? WHERE id = ?").run(new Date(Date.now() - ageSecs * 1000).toISOString(), id);
    return id as string;
  };
  const setChannelRole = (who: number, role: string) =>
    s.svc.db.prepare("UPDATE channel_members SET role = ? WHERE channel_id = ? AND user_id = ?").run(role, general, t.ids[who]);

  const cases = [
    { name: "a member, own message within the window", sender: 2, deleter: 2, age: 60, status: 204 },
    { name: "a member, own message past the window", sender: 2, deleter: 2, age: 360, status: 403, code: "delete_window_passed" },
    { name: "a member, someone else's message", sender: 3, deleter: 2, age: 10, status: 403, code: "not_sender" },
    { name: "a team admin who is no channel admin, someone else's message", sender: 2, deleter: 1, age: 10, status: 403, code: "not_sender" },
    { name: "a team admin, own message past the window", sender: 1, deleter: 1, age: 360, status: 403, code: "delete_window_passed" },
    { name: "the team owner, someone else's old message", sender: 2, deleter: 0, age: 3600, status: 204 },
    { name: "a channel admin, someone else's old message", sender: 3, deleter: 2, channelAdmin: 2, age: 3600, status: 204 },
    { name: "a channel admin, own old message", sender: 2, deleter: 2, channelAdmin: 2, age: 3600, status: 204 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      for (const who of [0, 1, 2, 3]) setChannelRole(who, "member");
      if (c.channelAdmin !== undefined) setChannelRole(c.channelAdmin, "admin");
      const id = await post(c.sender, c.age);
      const res = await api(s, "DELETE", `/teams/${t.teamId}/channels/${general}/messages/${id}`, t.tokens[c.deleter]);
      assert.equal(res.status, c.status, JSON.stringify(res.body));
      if (c.code) assert.equal(res.body.code, c.code);
      const left = s.svc.db.prepare("SELECT COUNT(*) FROM messages WHERE id = ?").pluck().get(id);
      assert.equal(left, c.status === 204 ? 0 : 1);
    });
  }

  test("a deletion reaches the other members live, with the thread root of a reply", async () => {
    for (const who of [0, 1, 2, 3]) setChannelRole(who, "member");
    const root = await post(2, 0);
    const author = await TestSocket.open(s, t.teamId, t.tokens[2]!);
    author.send({ type: "send_message", payload: { channel_id: general, content: "reply", temp_id: "reply-1", reply_to_id: root } });
    const echo = await author.next((f) => f.type === "new_message" && f.payload.temp_id === "reply-1");
    assert.equal(echo.payload.thread_root_id, root);
    const reply = echo.payload.id;
    author.close();
    const watcher = await TestSocket.open(s, t.teamId, t.tokens[3]!);
    assert.equal((await api(s, "DELETE", `/teams/${t.teamId}/channels/${general}/messages/${reply}`, t.tokens[2])).status, 204);
    const frame = await watcher.next((f) => f.type === "message_deleted");
    assert.deepEqual(frame.payload, { channel_id: general, message_id: reply, thread_root_id: root });
    watcher.close();
  });

  test("an id the service never stored is not found", async () => {
    const res = await api(s, "DELETE", `/teams/${t.teamId}/channels/${general}/messages/local-1-abcdef`, t.tokens[2]);
    assert.equal(res.status, 404);
  });
});
