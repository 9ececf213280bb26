import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, type TestServer } from "./helpers.ts";
import { createDm } from "../src/seed/fixtures.ts";

describe("what the team stores read", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  let path: string;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
    path = `/teams/${t.teamId}/channels`;
    for (const name of ["alpha", "beta", "gamma"]) await api(s, "POST", path, t.tokens[2], { name });
  });
  after(() => s.stop());

  const idOf = async (name: string) =>
    ((await api(s, "GET", path, t.tokens[2])).body.channels as any[]).find((c) => c.name === name).id as string;

  test("a new pin goes above every pinned channel, never above -1, and the order route sets positions by index", async () => {
    const [alpha, beta, gamma] = [await idOf("alpha"), await idOf("beta"), await idOf("gamma")];
    const cases: [string, number][] = [[alpha, -1], [beta, -2]];
    for (const [id, position] of cases) {
      assert.equal((await api(s, "PUT", `${path}/${id}/pin`, t.tokens[2])).body.channel.pin_position, position);
    }
    assert.equal((await api(s, "PUT", `/teams/${t.teamId}/pinned-channels/order`, t.tokens[2], { channel_ids: [alpha, beta] })).status, 204);
    assert.equal((await api(s, "PUT", `${path}/${gamma}/pin`, t.tokens[2])).body.channel.pin_position, -1, "positions 0 and 1 put the new pin at -1");
    const again = await api(s, "PUT", `${path}/${gamma}/pin`, t.tokens[2]);
    assert.equal(again.body.channel.pin_position, -1, "pinning twice keeps the place");
    const unpinned = await api(s, "DELETE", `${path}/${gamma}/pin`, t.tokens[2]);
    assert.deepEqual([unpinned.body.channel.pinned_at, unpinned.body.channel.pin_position], [null, null]);
  });

  test("the room list never carries a direct conversation; the direct list carries only those, with the peer", async () => {
    const dm = createDm(s.svc, t.teamId, t.ids[2]!, t.ids[3]!);
    const rooms = (await api(s, "GET", path, t.tokens[2])).body.channels as any[];
    const directs = (await api(s, "GET", `/teams/${t.teamId}/dms`, t.tokens[2])).body.channels as any[];
    assert.ok(rooms.every((c) => c.kind !== "direct"));
    assert.deepEqual(directs.map((c) => [c.id, c.kind, c.peer.id, c.peer.is_active]), [[dm, "direct", t.ids[3], true]]);
    assert.ok(rooms.every((c) => c.team_id === t.teamId));
  });

  test("a removed peer shows as inactive in the direct list", async () => {
    assert.equal((await api(s, "DELETE", `/teams/${t.teamId}/members/${t.ids[3]}`, t.tokens[0])).status, 204);
    const directs = (await api(s, "GET", `/teams/${t.teamId}/dms`, t.tokens[2])).body.channels as any[];
    assert.equal(directs[0].peer.is_active, false);
    const roster = (await api(s, "GET", `/teams/${t.teamId}/roster`, t.tokens[2])).body.members as any[];
    assert.equal(roster.find((m) => m.id === t.ids[3]).is_active, false);
    const members = (await api(s, "GET", `/teams/${t.teamId}/members`, t.tokens[2])).body.members as any[];
    assert.ok(!members.some((m) => m.id === t.ids[3]));
  });
});
