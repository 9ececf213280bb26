import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, TestSocket, type TestServer } from "./helpers.ts";
import { createTeam, sessionFor } from "../src/seed/fixtures.ts";
import { jpegHead } from "./imageBytes.ts";

async function upload(s: TestServer, path: string, token: string, bytes: Buffer, name: string, fields: Record<string, string> = {}) {
  const form = new FormData();
  form.append("file", new Blob([new Uint8Array(bytes)]), name);
  for (const [k, v] of Object.entries(fields)) form.append(k, v);
  const res = await fetch(s.base + path, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: form });
  return { status: res.status, body: await res.json().catch(() => null) };
}

describe("uploads and object storage", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer({ chunkSize: 1024, maxUploadBytes: 10_000 });
    t = seedTeam(s);
  });
  after(() => s.stop());

  test("a small multipart upload answers a signed URL that serves the bytes with Range support", async () => {
    const bytes = Buffer.from("0123456789abcdef");
    const up = await upload(s, `/teams/${t.teamId}/upload/file`, t.tokens[0]!, bytes, "notes.txt", { mime_type: "text/plain" });
    assert.equal(up.status, 200);
    assert.equal(up.body.name, "notes.txt");
    assert.equal(up.body.size, 16);
    assert.equal(up.body.mime_type, "text/plain");
    const url = new URL(up.body.url);
    assert.match(url.searchParams.get("X-Amz-Date")!, /^\d{8}T\d{6}Z$/);
    assert.equal(url.searchParams.get("X-Amz-Expires"), "3600");
    const full = await fetch(up.body.url);
    assert.equal(full.status, 200);
    assert.equal(full.headers.get("content-length"), "16");
    assert.equal(await full.text(), "0123456789abcdef");
    const cases: [string, number, string, string | null][] = [
      ["bytes=0-3", 206, "0123", "bytes 0-3/16"],
      ["bytes=10-", 206, "abcdef", "bytes 10-15/16"],
      ["bytes=-2", 206, "ef", "bytes 14-15/16"],
      ["bytes=99-", 416, "", "bytes */16"],
    ];
    for (const [range, status, body, cr] of cases) {
      const r = await fetch(up.body.url, { headers: { Range: range } });
      assert.equal(r.status, status, range);
      assert.equal(await r.text(), body, range);
      assert.equal(r.headers.get("content-range"), cr, range);
    }
  });

  test("signed URLs are refused when tampered with or expired", async () => {
    const up = await upload(s, `/teams/${t.teamId}/upload/file`, t.tokens[0]!, Buffer.from("x"), "x.bin");
    const u = new URL(up.body.url);
    const tampered = new URL(u);
    tampered.searchParams.set("X-Amz-Expires", "999999");
    const old = new URL(u);
    old.searchParams.set("X-Amz-Date", "20200101T000000Z");
    const noSig = new URL(u.origin + u.pathname);
    const cases: [string, number, string][] = [[tampered.href, 403, "signature_mismatch"], [old.href, 403, "signature_mismatch"], [noSig.href, 403, "signature_mismatch"]];
    for (const [href, status, code] of cases) {
      const r = await fetch(href);
      assert.equal(r.status, status);
      assert.equal((await r.json()).code, code);
    }
    const expiredUrl = s.svc.store.presign("GET", u.pathname, 60, Date.now() - 120_000);
    const r = await fetch(expiredUrl);
    assert.equal(r.status, 403);
    assert.equal((await r.json()).code, "url_expired");
  });

  test("upload limits and form errors", async () => {
    const cases: [string, Buffer, string, number, string][] = [
      [`/teams/${t.teamId}/upload/file`, Buffer.alloc(10_001), "big.bin", 413, "too_large"],
      [`/teams/${t.teamId}/upload/file`, Buffer.alloc(0), "empty.bin", 400, "empty_file"],
      [`/teams/${t.teamId}/upload/avatar`, Buffer.from("x"), "a.txt", 400, "not_image"],
    ];
    for (const [path, bytes, name, status, code] of cases) {
      const r = await upload(s, path, t.tokens[0]!, bytes, name, path.endsWith("avatar") ? { mime_type: "text/plain" } : {});
      assert.equal(r.status, status, name);
      assert.equal(r.body.code, code, name);
    }
    const json = await api(s, "POST", `/teams/${t.teamId}/upload/file`, t.tokens[0], { file: "x" });
    assert.equal(json.status, 400);
    const voice = await upload(s, `/teams/${t.teamId}/upload/voice`, t.tokens[0]!, Buffer.from("OggS"), "recording.opus", { duration: "7" });
    assert.equal(voice.status, 200);
    assert.equal(voice.body.duration, 7);
    const badVoice = await upload(s, `/teams/${t.teamId}/upload/voice`, t.tokens[0]!, Buffer.from("OggS"), "recording.opus", { duration: "301" });
    assert.equal(badVoice.status, 400);
  });

  test("resumable session: presigned parts, status, completion; foreign sessions read as absent", async () => {
    const data = Buffer.from(Array.from({ length: 2500 }, (_, i) => i % 251));
    const base = `/teams/${t.teamId}/upload/sessions`;
    const created = await api(s, "POST", base, t.tokens[0], { file_name: "clip.bin", mime_type: "application/octet-stream", total_size: data.length });
    assert.deepEqual({ chunk: created.body.chunk_size, total: created.body.total_chunks }, { chunk: 1024, total: 3 });
    const sid = created.body.session_id;
    assert.equal((await api(s, "GET", `${base}/${sid}`, t.tokens[1])).status, 404);
    const parts = await api(s, "POST", `${base}/${sid}/parts`, t.tokens[0], { indexes: [0, 1, 2] });
    const urls = parts.body.urls;
    assert.deepEqual(Object.keys(urls), ["0", "1", "2"]);
    assert.match(urls["0"], /X-Amz-Date=\d{8}T\d{6}Z/);
    assert.equal((await api(s, "POST", `${base}/${sid}/parts`, t.tokens[0], { indexes: [3] })).status, 400);
    // A part of the wrong size and a forged URL are refused.
    assert.equal((await fetch(urls["0"], { method: "PUT", body: data.subarray(0, 10) })).status, 400);
    assert.equal((await fetch(urls["0"].replace(/X-Amz-Signature=[^&]+/, "X-Amz-Signature=00"), { method: "PUT", body: data.subarray(0, 1024) })).status, 403);
    assert.equal((await fetch(urls["2"], { method: "PUT", body: data.subarray(2048) })).status, 200);
    const mid = await api(s, "GET", `${base}/${sid}`, t.tokens[0]);
    assert.equal(mid.body.status, "uploading");
    assert.deepEqual(mid.body.received_chunks, [2]);
    assert.equal((await api(s, "POST", `${base}/${sid}/complete`, t.tokens[0])).body.code, "parts_missing");
    await Promise.all([0, 1].map((i) => fetch(urls[String(i)], { method: "PUT", body: data.subarray(i * 1024, (i + 1) * 1024) })));
    const done = await api(s, "POST", `${base}/${sid}/complete`, t.tokens[0]);
    assert.equal(done.status, 200);
    assert.equal(done.body.size, 2500);
    assert.deepEqual(Buffer.from(await (await fetch(done.body.url)).arrayBuffer()), data);
    assert.equal((await api(s, "GET", `${base}/${sid}`, t.tokens[0])).body.status, "complete");
    const second = await api(s, "POST", base, t.tokens[0], { file_name: "x", mime_type: "text/plain", total_size: 5 });
    assert.equal((await api(s, "DELETE", `${base}/${second.body.session_id}`, t.tokens[0])).status, 204);
    assert.equal((await api(s, "GET", `${base}/${second.body.session_id}`, t.tokens[0])).body.status, "aborted");
    assert.equal((await api(s, "POST", base, t.tokens[0], { file_name: "x", total_size: 10_001 })).status, 413);
  });

  test("file messages carry signed URLs, appear in the files list, and another team's upload is refused", async () => {
    const g = t.channelIds.general!;
    const up = await upload(s, `/teams/${t.teamId}/upload/file`, t.tokens[0]!, Buffer.from("PNGDATA"), "pic.png", { mime_type: "image/png" });
    const sock = await TestSocket.open(s, t.teamId, t.tokens[0]!);
    sock.send({ type: "send_message", payload: { channel_id: g, content: "", temp_id: "f-1", file_url: up.body.url, file_name: "pic.png", file_size: 7, file_mime_type: "image/png", file_width: 10, file_height: 20 } });
    const m = (await sock.next((f) => f.type === "new_message" && f.payload.temp_id === "f-1")).payload;
    assert.equal(m.file_name, "pic.png");
    assert.equal(m.file_width, 10);
    assert.equal(await (await fetch(m.file_url)).text(), "PNGDATA");
    const files = await api(s, "GET", `/teams/${t.teamId}/channels/${g}/files?limit=30`, t.tokens[1]);
    assert.equal(files.body.files[0].message_id, m.id);
    const counts = await api(s, "GET", `/teams/${t.teamId}/channels/${g}/shared-counts`, t.tokens[1]);
    assert.equal(counts.body.media, 1);
    // Folders.
    await api(s, "POST", `/teams/${t.teamId}/channels/${g}/folders`, t.tokens[0], { name: "Photos" });
    const folders = await api(s, "GET", `/teams/${t.teamId}/channels/${g}/folders`, t.tokens[0]);
    const fid = folders.body.folders[0].id;
    assert.equal(folders.body.unorganized_count, 1);
    assert.equal((await api(s, "POST", `/teams/${t.teamId}/channels/${g}/messages/${m.id}/folder`, t.tokens[0], { folder_id: fid })).status, 204);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/channels/${g}/files?folder_id=${fid}`, t.tokens[0])).body.files.length, 1);
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/channels/${g}/files?unorganized=true`, t.tokens[0])).body.files.length, 0);
    // Another team cannot reference this upload.
    const o = createTeam(s.svc, "Thieves", [{ phone: "+85550000001", nickname: "T", role: "owner" }]);
    const thief = await TestSocket.open(s, o.teamId, sessionFor(s.svc, o.users[0]!.userId).token);
    thief.send({ type: "send_message", payload: { channel_id: o.channelIds.general, content: "", temp_id: "steal", file_url: up.body.url } });
    assert.equal((await thief.type("error")).payload.code, "invalid_file_url");
    thief.close();
    // Avatars: uploaded, set, pushed.
    const av = await upload(s, `/teams/${t.teamId}/upload/avatar`, t.tokens[0]!, jpegHead(256, 256), "avatar.jpg", { mime_type: "image/jpeg" });
    const set = await api(s, "PUT", `/teams/${t.teamId}/profile/avatar`, t.tokens[0], { avatar_url: av.body.url });
    assert.match(set.body.avatar_url, /X-Amz-Signature/);
    assert.equal((await sock.type("member_update")).payload.action, "avatar_changed");
    sock.close();
  });
});
