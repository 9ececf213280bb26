import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startTestServer, seedTeam, api, type TestServer } from "./helpers.ts";
import { imageHead } from "../src/core/imageSize.ts";
import { jpegHead, pngHead } from "./imageBytes.ts";

async function upload(s: TestServer, path: string, token: string, bytes: Buffer, mime: string) {
  const form = new FormData();
  form.append("file", new Blob([new Uint8Array(bytes)]), "avatar.jpg");
  form.append("mime_type", mime);
  const res = await fetch(s.base + path, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: form });
  return { status: res.status, body: await res.json().catch(() => null) };
}

describe("reading a picture's head", () => {
  test("type and size come from the bytes", () => {
    const cases: [string, Buffer, ReturnType<typeof imageHead>][] = [
      ["jpeg", jpegHead(512, 400), { type: "image/jpeg", width: 512, height: 400 }],
      ["png", pngHead(10_000, 20), { type: "image/png", width: 10_000, height: 20 }],
      ["gif", Buffer.concat([Buffer.from("GIF89a", "latin1"), Buffer.from([0x20, 0, 0x10, 0])]), { type: "image/gif", width: 32, height: 16 }],
      ["text", Buffer.from("not a picture at all, just words"), null],
      ["a jpeg start with no frame", Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 2, 0, 0, 0, 0, 0, 0]), null],
      ["empty", Buffer.alloc(0), null],
    ];
    for (const [name, bytes, head] of cases) assert.deepEqual(imageHead(bytes), head, name);
  });
});

describe("profile photo and names: bad input changes nothing", () => {
  let s: TestServer;
  let t: ReturnType<typeof seedTeam>;
  before(async () => {
    s = await startTestServer();
    t = seedTeam(s);
  });
  after(() => s.stop());

  test("an avatar upload is judged by its bytes and size", async () => {
    const path = `/teams/${t.teamId}/upload/avatar`;
    const cases: [string, Buffer, string, number, string | null][] = [
      ["a 512 px JPEG", jpegHead(512, 512), "image/jpeg", 200, null],
      ["text sent as a JPEG", Buffer.from("<html>surprise</html>"), "image/jpeg", 400, "not_image"],
      ["a picture sent as text", jpegHead(512, 512), "text/plain", 400, "not_image"],
      ["10,000 px wide", pngHead(10_000, 300), "image/png", 400, "image_too_large"],
      ["50 MB", Buffer.concat([jpegHead(512, 512), Buffer.alloc(50 * 1024 * 1024)]), "image/jpeg", 413, "too_large"],
    ];
    for (const [name, bytes, mime, status, code] of cases) {
      const answer = await upload(s, path, t.tokens[1]!, bytes, mime);
      assert.equal(answer.status, status, name);
      if (code) assert.equal(answer.body?.code, code, name);
      else assert.equal(answer.body.mime_type, "image/jpeg", name);
    }
    const profile = await api(s, "GET", `/teams/${t.teamId}/profile`, t.tokens[1]);
    assert.equal(profile.body.avatar_url, null, "no refused upload became the photo");
  });

  test("a nickname of blanks or of 200 characters is refused and the old one stays", async () => {
    const before = (await api(s, "GET", `/teams/${t.teamId}/profile`, t.tokens[1])).body.display_name;
    for (const nickname of ["      ", "x".repeat(200), "a"]) {
      const answer = await api(s, "PUT", `/teams/${t.teamId}/profile/nickname`, t.tokens[1], { nickname });
      assert.equal(answer.status, 400, JSON.stringify(nickname).slice(0, 20));
    }
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/profile`, t.tokens[1])).body.display_name, before);
  });

  test("deleting the team with its name in another letter case is refused and the team stays", async () => {
    const teamName = (await api(s, "GET", "/teams", t.tokens[0])).body.teams.find((x: { id: string }) => x.id === t.teamId).name as string;
    const answer = await api(s, "DELETE", `/teams/${t.teamId}`, t.tokens[0], { confirm_name: teamName.toUpperCase() });
    assert.equal(answer.status, 400);
    assert.equal(answer.body.code, "confirm_name_mismatch");
    assert.equal((await api(s, "GET", `/teams/${t.teamId}/members`, t.tokens[0])).status, 200);
  });
});
