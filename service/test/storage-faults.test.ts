import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { startTestServer, seedTeam, api, type TestServer } from "./helpers.ts";

/** One raw request: the status, or "dropped" when the connection ended without a whole answer. */
function raw(url: string, method: string, body?: Buffer): Promise<{ status: number | "dropped"; body: Buffer; type: string }> {
  return new Promise((resolve) => {
    const req = request(url, { method, headers: body ? { "Content-Length": body.length } : {} }, (res) => {
      const chunks: Buffer[] = [];
      res.on("data", (c: Buffer) => chunks.push(c));
      res.on("end", () => resolve({ status: res.statusCode!, body: Buffer.concat(chunks), type: String(res.headers["content-type"]) }));
      res.on("error", () => resolve({ status: "dropped", body: Buffer.concat(chunks), type: "" }));
      res.on("aborted", () => resolve({ status: "dropped", body: Buffer.concat(chunks), type: "" }));
    });
    req.on("error", () => resolve({ status: "dropped", body: Buffer.alloc(0), type: "" }));
    req.end(body);
  });
}

describe("storage faults on cue", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer({ chunkSize: 1024, storageFaults: true });
    t = seedTeam(s);
  });
  after(() => s.stop());

  async function session(size: number) {
    const base = `/teams/${t.teamId}/upload/sessions`;
    const created = await api(s, "POST", base, t.tokens[0], { file_name: "f.bin", total_size: size });
    const sid = created.body.session_id as string;
    const urls = (await api(s, "POST", `${base}/${sid}/parts`, t.tokens[0], { indexes: [0] })).body.urls as Record<string, string>;
    return { base, sid, url: urls["0"]! };
  }

  test("each queued fault answers one PUT of that part, in order, then the part is stored", async () => {
    const part = Buffer.alloc(1024, 3);
    const { base, sid, url } = await session(1024);
    const path = new URL(url).pathname;
    assert.equal((await api(s, "POST", "/test/storage-faults", null, { path, faults: ["403", "500", "drop"] })).status, 204);
    const expected: (number | "dropped")[] = [403, 500, "dropped", 200];
    for (const status of expected) assert.equal((await raw(url, "PUT", part)).status, status);
    assert.deepEqual((await api(s, "GET", `${base}/${sid}`, t.tokens[0])).body.received_chunks, [0]);
  });

  test("object faults: an HTML error page with status 200 and a body cut short of its length", async () => {
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array(5000).fill(1)]), "a.bin");
    const up = await (await fetch(`${s.base}/teams/${t.teamId}/upload/file`, { method: "POST", headers: { Authorization: `Bearer ${t.tokens[0]}` }, body: form })).json();
    const path = new URL(up.url).pathname;
    await api(s, "POST", "/test/storage-faults", null, { path, faults: ["html", "truncate"] });
    const html = await raw(up.url, "GET");
    assert.deepEqual([html.status, html.type], [200, "text/html"]);
    assert.match(html.body.toString(), /<html>/);
    const cut = await raw(up.url, "GET");
    assert.equal(cut.status, "dropped");
    assert.ok(cut.body.length < 1000);
    const whole = await raw(up.url, "GET");
    assert.deepEqual([whole.status, whole.body.length], [200, 5000]);
  });

  test("clearing the queue and refusing bad requests", async () => {
    const { url } = await session(1024);
    const path = new URL(url).pathname;
    await api(s, "POST", "/test/storage-faults", null, { path, faults: ["500"] });
    assert.equal((await api(s, "DELETE", "/test/storage-faults", null)).status, 204);
    assert.equal((await raw(url, "PUT", Buffer.alloc(1024))).status, 200);
    const bad: unknown[] = [{ path: "/teams/x", faults: ["500"] }, { path, faults: ["418"] }, { path, faults: [] }];
    for (const body of bad) assert.equal((await api(s, "POST", "/test/storage-faults", null, body)).status, 400, JSON.stringify(body));
  });

  test("an expired part URL is refused as expired", async () => {
    const { url } = await session(1024);
    const expired = s.svc.store.presign("PUT", new URL(url).pathname, 60, Date.now() - 120_000);
    const answer = await raw(expired, "PUT", Buffer.alloc(1024));
    assert.equal(answer.status, 403);
    assert.equal(JSON.parse(answer.body.toString()).code, "url_expired");
  });
});

test("without the test setting the fault routes do not exist", async () => {
  const s = await startTestServer();
  try {
    const r = await api(s, "POST", "/test/storage-faults", null, { path: "/objects/x/y", faults: ["500"] });
    assert.equal(r.status, 404);
  } finally {
    await s.stop();
  }
});
