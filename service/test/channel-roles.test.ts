import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, sleep, TestSocket, type TestServer } from "./helpers.ts";
import { channelRow } from "../src/domain/channels.ts";
import { insertMessage, type MessageBody } from "../src/domain/messages.ts";

// People of seedTeam: 0 owner (channel admin everywhere), 1 team admin, 2 and 3 plain members.
const OWNER = 0, TEAM_ADMIN = 1, MEMBER = 2, OTHER = 3;

describe("channel roles", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  const path = () => `/teams/${t.teamId}/channels`;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => s.stop());

  /** A fresh standard channel made by the owner, with everyone in it. */
  async function room(name: string) {
    const id = (await api(s, "POST", path(), t.tokens[OWNER], { name })).body.channel.id as string;
    for (const who of [TEAM_ADMIN, MEMBER, OTHER]) await api(s, "POST", `${path()}/${id}/members`, t.tokens[who], { user_id: t.ids[who] });
    return id;
  }

  test("the channel role decides, never the team role", async () => {
    const cases: { what: string; call: (c: string) => [string, string, unknown?]; admin: number; others: number }[] = [
      { what: "rename", call: (c) => ["PATCH", `${path()}/${c}`, { name: `renamed-${c.slice(0, 6)}` }], admin: 200, others: 403 },
      { what: "archive", call: (c) => ["PATCH", `${path()}/${c}`, { is_archived: false }], admin: 200, others: 403 },
      { what: "lifetime", call: (c) => ["PATCH", `${path()}/${c}`, { auto_delete_secs: null }], admin: 200, others: 403 },
      { what: "remove another", call: (c) => ["DELETE", `${path()}/${c}/members/${t.ids[OTHER]}`], admin: 204, others: 403 },
      { what: "add another", call: (c) => ["POST", `${path()}/${c}/members`, { user_id: t.ids[OTHER] }], admin: 200, others: 403 },
      { what: "new folder", call: (c) => ["POST", `${path()}/${c}/folders`, { name: "Specs" }], admin: 200, others: 403 },
      { what: "delete", call: (c) => ["DELETE", `${path()}/${c}`], admin: 204, others: 403 },
    ];
    for (const c of cases) {
      for (const who of [TEAM_ADMIN, MEMBER]) {
        const id = await room(`r-${c.what.replace(/ /g, "-")}-${who}`);
        const [method, url, body] = c.call(id);
        const refused = await api(s, method, url, t.tokens[who], body);
        assert.equal(refused.status, c.others, `${c.what} by ${who}`);
        assert.equal(refused.body.code, "not_channel_admin", c.what);
        assert.equal((await api(s, method, url, t.tokens[OWNER], body)).status, c.admin, `${c.what} by the channel admin`);
      }
    }
  });

  test("an edit of what members see reaches every other member live, at once", async () => {
    const id = await room("live-edits");
    const cases: { what: string; body: unknown; tells: boolean }[] = [
      { what: "rename", body: { name: "live-edits-renamed" }, tells: true },
      { what: "description", body: { description: "Where the launch is planned" }, tells: true },
      { what: "archive", body: { is_archived: true }, tells: true },
      { what: "unarchive", body: { is_archived: false }, tells: true },
      { what: "the same name again", body: { name: "live-edits-renamed" }, tells: false },
      { what: "lifetime only (its own system message)", body: { auto_delete_secs: 86400 }, tells: false },
    ];
    for (const c of cases) {
      const sockets = await Promise.all([OWNER, MEMBER, OTHER].map((who) => TestSocket.open(s, t.teamId, t.tokens[who]!)));
      assert.equal((await api(s, "PATCH", `${path()}/${id}`, t.tokens[OWNER], c.body)).status, 200, c.what);
      const [editor, ...others] = sockets;
      if (c.tells) {
        for (const [i, who] of [MEMBER, OTHER].entries()) {
          const f = await others[i]!.type("channel_membership_changed");
          assert.deepEqual(f.payload, { channel_id: id, user_id: t.ids[who], action: "updated" }, c.what);
        }
      }
      await sleep(50);
      for (const socket of c.tells ? [editor!] : sockets) assert.ok(!socket.frames.some((f: any) => f.type === "channel_membership_changed"), `${c.what}: no frame`);
      for (const socket of sockets) socket.close();
    }
  });

  test("fixed channels: nobody is removed or added by hand, announcers are chosen only there", async () => {
    const general = t.channelIds.general!, news = t.channelIds.news!;
    const standard = await room("plain-room");
    const cases: [string, string, unknown, number, string][] = [
      ["DELETE", `${path()}/${general}/members/${t.ids[OTHER]}`, undefined, 400, "fixed_channel"],
      ["DELETE", `${path()}/${news}/members/${t.ids[OTHER]}`, undefined, 400, "fixed_channel"],
      ["DELETE", `${path()}/${news}`, undefined, 400, "fixed_channel"],
      ["POST", `${path()}/${news}/members`, { user_id: t.ids[OTHER] }, 400, "announcement_channel"],
      ["PATCH", `${path()}/${standard}/members/${t.ids[OTHER]}`, { role: "admin" }, 400, "not_announcement_channel"],
    ];
    for (const [method, url, body, status, code] of cases) {
      const r = await api(s, method, url, t.tokens[OWNER], body);
      assert.deepEqual([r.status, r.body.code], [status, code], `${method} ${url}`);
    }
    const made = await api(s, "PATCH", `${path()}/${news}/members/${t.ids[OTHER]}`, t.tokens[OWNER], { role: "admin" });
    assert.equal(made.body.members.find((m: any) => m.user_id === t.ids[OTHER]).role, "admin");
    assert.equal((await api(s, "PATCH", `${path()}/${news}/members/${t.ids[MEMBER]}`, t.tokens[MEMBER], { role: "admin" })).status, 403);
    // Joining oneself stays open to everyone.
    const alone = (await api(s, "POST", path(), t.tokens[OWNER], { name: "open-room" })).body.channel.id;
    assert.equal((await api(s, "POST", `${path()}/${alone}/members`, t.tokens[MEMBER], { user_id: t.ids[MEMBER] })).status, 200);
  });

  test("folders and moves are refused to plain members, and names that read like paths are refused to all", async () => {
    const id = await room("folder-room");
    const channel = channelRow(s.svc, t.teamId, id);
    const file = insertMessage(s.svc, { channel, senderId: t.ids[MEMBER]!, content: "", body: { file: { object_id: "o1", name: "a.pdf", size: 3, mime_type: "application/pdf" } } });
    const folder = (await api(s, "POST", `${path()}/${id}/folders`, t.tokens[OWNER], { name: "Specs" })).body.folder.id;
    const refused: [string, string, unknown][] = [
      ["PATCH", `${path()}/${id}/folders/${folder}`, { name: "Mine" }],
      ["DELETE", `${path()}/${id}/folders/${folder}`, undefined],
      ["POST", `${path()}/${id}/messages/${file.id}/folder`, { folder_id: folder }],
    ];
    for (const [method, url, body] of refused) assert.equal((await api(s, method, url, t.tokens[MEMBER], body)).status, 403, `${method} ${url}`);
    const folders = await api(s, "GET", `${path()}/${id}/folders`, t.tokens[MEMBER]);
    assert.deepEqual([folders.body.folders.map((f: any) => f.name), folders.body.unorganized_count], [["Specs"], 1]);
    for (const [name, code] of [["a/b", "folder_name_invalid"], ["..", "folder_name_invalid"], ["  ", "folder_name_required"], ["x".repeat(61), "folder_name_too_long"]]) {
      const r = await api(s, "POST", `${path()}/${id}/folders`, t.tokens[OWNER], { name });
      assert.deepEqual([r.status, r.body.code], [400, code], name);
      assert.ok(r.body.error.length > 0);
    }
    assert.equal((await api(s, "GET", `${path()}/${id}/folders`, t.tokens[OWNER])).body.folders.length, 1);
  });
});

describe("shared files", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let id: string;
  const files = (query: string) => api(s, "GET", `/teams/${t.teamId}/channels/${id}/files?${query}`, t.tokens[MEMBER]);
  const ref = (name: string, mime: string) => ({ object_id: `obj-${name}`, name, size: 10, mime_type: mime });
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    id = (await api(s, "POST", `/teams/${t.teamId}/channels`, t.tokens[OWNER], { name: "gallery" })).body.channel.id;
    await api(s, "POST", `/teams/${t.teamId}/channels/${id}/members`, t.tokens[MEMBER], { user_id: t.ids[MEMBER] });
    const channel = channelRow(s.svc, t.teamId, id);
    const post = (body: MessageBody) => insertMessage(s.svc, { channel, senderId: t.ids[OWNER]!, content: "", body });
    post({ file: ref("old.pdf", "application/pdf") });
    const album = ["p1.jpg", "p2.jpg", "clip.mp4"].map((n, i) => ({ ...ref(n, n.endsWith("mp4") ? "video/mp4" : "image/jpeg"), id: `att-${i}`, position: i }));
    post({ file: album[0], attachments: [album[2]!, album[0]!, album[1]!] });
    post({ file: ref("new.txt", "text/plain") });
  });
  after(() => s.stop());

  test("an album lists one entry per item under its attachment id, with sender and position", async () => {
    const page = (await files("limit=30")).body;
    assert.deepEqual(page.files.map((f: any) => [f.id, f.position, f.file_name]), [
      [page.files[0].message_id, 0, "new.txt"], ["att-0", 0, "p1.jpg"], ["att-1", 1, "p2.jpg"], ["att-2", 2, "clip.mp4"], [page.files[4].message_id, 0, "old.pdf"],
    ]);
    assert.ok(page.files.every((f: any) => f.sender_id === t.ids[OWNER] && f.sender_name === "Owner"));
    assert.equal(new Set(page.files.slice(1, 4).map((f: any) => f.message_id)).size, 1);
    assert.deepEqual((await api(s, "GET", `/teams/${t.teamId}/channels/${id}/shared-counts`, t.tokens[MEMBER])).body, { media: 3, files: 2, links: 0 });
  });

  test("a page never splits an album, so paging by seq loses no item", async () => {
    const seen: string[] = [];
    let cursor = "";
    for (let guard = 0; guard < 10; guard++) {
      const page = (await files(`limit=2${cursor}`)).body;
      seen.push(...page.files.map((f: any) => f.file_name));
      if (!page.has_more) break;
      cursor = `&before_seq=${page.files.at(-1).seq}`;
    }
    assert.deepEqual(seen, ["new.txt", "p1.jpg", "p2.jpg", "clip.mp4", "old.pdf"]);
  });
});
