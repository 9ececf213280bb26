// The demo data a user sees first: it has to read like a real team's weeks.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openDb } from "../src/core/db.ts";
import { loadSettings } from "../src/core/settings.ts";
import { Service } from "../src/app/service.ts";
import { seedDemo } from "../src/seed/demo.ts";
import { isOfficeTime } from "../src/seed/demoTime.ts";

const dir = mkdtempSync(join(tmpdir(), "halvoren-seed-test-"));
const settings = { ...loadSettings(), dataDir: dir };
const db = openDb(dir);
const svc = new Service(db, settings);
const { team } = seedDemo(svc, 1500);
const me = team.users[0]!.userId;
const all = <T>(sql: string, ...args: unknown[]) => db.prepare(sql).all(...args) as T[];
const one = (sql: string, ...args: unknown[]) => db.prepare(sql).pluck().get(...args);
test.after(() => {
  db.close();
  rmSync(dir, { recursive: true, force: true });
});

test("messages are varied and arrive on working days in office hours", () => {
  const rows = all<{ content: string; created_at: string }>("SELECT m.content, m.created_at FROM messages m JOIN channels c ON c.id = m.channel_id WHERE c.team_id = ? AND m.kind = 'user'", team.teamId);
  const texts = rows.map((r) => r.content).filter(Boolean);
  assert.ok(new Set(texts).size / texts.length > 0.35, `${new Set(texts).size} distinct of ${texts.length}`);
  const outside = rows.filter((r) => !isOfficeTime(Date.parse(r.created_at)));
  assert.ok(outside.length <= 6, `${outside.length} messages outside office hours`);
});

test("thread replies come only from members of the root's channel", () => {
  const strangers = one(`SELECT COUNT(*) FROM messages m WHERE m.thread_root_id IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM channel_members cm WHERE cm.channel_id = m.channel_id AND cm.user_id = m.sender_id)`);
  assert.equal(strangers, 0);
  assert.ok(Number(one("SELECT COUNT(*) FROM messages WHERE thread_root_id IS NOT NULL")) > 50);
});

test("the demo user is mentioned, reacted to and has an inbox", () => {
  const mentions = all<{ content: string; mentions: string }>("SELECT content, mentions FROM messages WHERE mentions LIKE ?", `%${me}%`);
  assert.ok(mentions.length >= 10, `${mentions.length} mentions`);
  for (const m of mentions) {
    const [mention] = JSON.parse(m.mentions) as { start_offset: number; length: number }[];
    assert.equal(m.content.slice(mention!.start_offset, mention!.start_offset + mention!.length), "@Sokha");
  }
  const kinds = all<{ kind: string }>("SELECT DISTINCT kind FROM inbox WHERE user_id = ?", me).map((r) => r.kind).sort();
  assert.deepEqual(kinds, ["mention", "reaction", "thread_reply"]);
  assert.ok(Number(one("SELECT COUNT(*) FROM reactions")) > 100);
  assert.ok(Number(one("SELECT COUNT(*) FROM messages WHERE quote = 1 AND reply_to_id IS NOT NULL")) > 10);
});

test("pictures and documents are real files of real sizes, some filed in folders", () => {
  const files = all<{ body: string; folder_id: string | null }>("SELECT body, folder_id FROM messages WHERE has_file = 1");
  type Ref = { object_id: string; mime_type: string; width?: number };
  const refs = files.flatMap((f): Ref[] => {
    const body = JSON.parse(f.body);
    return [...(body.file ? [body.file] : []), ...(body.attachments ?? [])];
  });
  const objects = new Map(refs.map((f) => [f.object_id, f]));
  const pictures = [...objects.values()].filter((f) => f.mime_type === "image/png");
  assert.ok(pictures.length >= 3 && pictures.every((p) => (p.width ?? 0) >= 1080));
  for (const [id, file] of objects) {
    const bytes = readFileSync(join(svc.store.dir, id));
    const magic = { "image/png": /^\x89PNG/, "application/pdf": /^%PDF/, "text/csv": /^Item/, "text/plain": /^\d{4}-\d\d-\d\dT/ }[file.mime_type];
    assert.match(bytes.toString("latin1", 0, 24), magic ?? /^$/, file.mime_type);
    if (file.mime_type === "image/png") assert.ok(bytes.length > 200_000, `${bytes.length} bytes`);
  }
  assert.ok(files.some((f) => f.folder_id));
  assert.ok(Number(one("SELECT COUNT(*) FROM folders WHERE team_id = ?", team.teamId)) >= 4);
});

test("avatars, read receipts, voice notes and calls are in the history", () => {
  assert.equal(one("SELECT COUNT(*) FROM team_members WHERE team_id = ? AND avatar_key IS NOT NULL", team.teamId), 5);
  assert.ok(Number(one("SELECT COUNT(*) FROM message_reads")) > 20);
  assert.equal(one("SELECT COUNT(*) FROM messages WHERE body LIKE '%\"voice\"%'"), 3);
  const calls = all<{ outcome: string; message_id: string | null }>("SELECT outcome, message_id FROM calls WHERE team_id = ?", team.teamId);
  assert.deepEqual(calls.map((c) => c.outcome).sort(), ["completed", "completed", "missed"]);
  assert.ok(calls.every((c) => c.message_id));
});

test("design ends with an album and a long PDF, engineering with a build log past the preview limit", () => {
  const newest = (name: string, n: number) => all<{ body: string; content: string }>(
    "SELECT m.body, m.content FROM messages m JOIN channels c ON c.id = m.channel_id WHERE c.team_id = ? AND c.name = ? AND m.thread_root_id IS NULL AND m.kind = 'user' ORDER BY m.seq DESC LIMIT ?",
    team.teamId, name, n,
  ).map((r) => JSON.parse(r.body));
  const [pdf, album] = newest("design", 2);
  assert.equal(album.attachments.length, 3);
  for (const a of album.attachments) assert.equal(readFileSync(join(svc.store.dir, a.object_id)).toString("latin1", 0, 4), "\x89PNG");
  const pdfText = readFileSync(join(svc.store.dir, pdf.file.object_id)).toString("latin1");
  assert.equal(pdf.file.mime_type, "application/pdf");
  assert.equal(pdfText.match(/\/Type \/Page\b/g)?.length, 12);
  const [log] = newest("engineering", 1);
  const bytes = readFileSync(join(svc.store.dir, log.file.object_id));
  assert.equal(log.file.mime_type, "text/plain");
  assert.ok(bytes.length > 524288 && bytes.length === log.file.size, `${bytes.length} bytes`);
  assert.match(bytes.toString("utf8").trimEnd().split("\n").pop()!, /ERROR .*1 test failed/);
});

test("the newest message of general points at a board card, and reads it as one", async () => {
  const { serializeMessage } = await import("../src/domain/messages.ts");
  const row = db.prepare(`SELECT m.* FROM messages m JOIN channels c ON c.id = m.channel_id WHERE c.team_id = ? AND c.name = 'general'
    ORDER BY m.seq DESC LIMIT 1`).get(team.teamId) as Record<string, unknown>;
  const [mention] = JSON.parse(String(row.mentions)) as { kind: string; card_id: string; start_offset: number; length: number }[];
  assert.equal(mention!.kind, "card");
  assert.equal(String(row.content).slice(mention!.start_offset, mention!.start_offset + mention!.length), "#Fix upload retry");
  const out = serializeMessage(svc, team.teamId, row as never, me) as { mentions: Record<string, unknown>[] };
  const board = one("SELECT board_id FROM board_cards WHERE id = ?", mention!.card_id);
  assert.deepEqual(out.mentions[0], { ...mention, board_id: board, card_title: "Fix upload retry", is_active: true });
});
