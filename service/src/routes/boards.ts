import { z } from "zod";
import type { Router, Ctx } from "../app/router.ts";
import type { Service } from "../app/service.ts";
import { ApiError, badRequest, conflict, forbidden, notFound } from "../core/errors.ts";
import { newId, nowIso } from "../core/ids.ts";
import { parseMultipart, readBody } from "../core/http.ts";
import { requireMember, isAdminRole, person, memberRow, type MemberRow } from "../domain/people.ts";

export const COLUMN_LIMIT = 50;
export const CARD_LIMIT = 300;
export const LABEL_LIMIT = 30;
const name60 = z.string().trim().min(1).refine((s) => [...s].length <= 60, "must be at most 60 characters");
const title = z.string().trim().min(1).refine((s) => [...s].length <= 200, "must be at most 200 characters");
const attachment = z.object({
  url: z.string().max(2048), name: z.string().max(255), size: z.number().nonnegative(), mime_type: z.string().max(255),
  thumbnail_url: z.string().max(2048).nullish(), width: z.number().nullish(), height: z.number().nullish(), blur_hash: z.string().max(200).nullish(),
});
const attachments = z.array(attachment).max(10);
const userMention = z.object({ kind: z.literal("user"), user_id: z.string().max(64), start_offset: z.number().int().nonnegative(), length: z.number().int().positive() });
const colors = ["green", "yellow", "orange", "red", "purple", "blue"] as const;

interface BoardRow { id: string; team_id: string; name: string; created_by: string; updated_at: string; background_preset: string | null; background_id: string | null; import_done: number | null; import_total: number | null }
interface CardRow { id: string; board_id: string; column_id: string; position: number; title: string; description: string | null; description_mentions: string; label_ids: string; assignee_ids: string; attachments: string; source: string | null; archived_at: string | null; created_by: string; created_at: string; updated_at: string }
type Att = z.infer<typeof attachment>;

/** Attachment URLs are stored as object ids and signed on every read. */
function storeAttachments(svc: Service, teamId: string, list: Att[]) {
  return list.map((a) => {
    const obj = svc.store.objectFromUrl(a.url, teamId);
    if (!obj) throw badRequest("Attachment URL is not an upload of this team", "invalid_file_url");
    const thumb = a.thumbnail_url ? svc.store.objectFromUrl(a.thumbnail_url, teamId) : null;
    return { object_id: obj.id, thumb_object_id: thumb?.id ?? null, name: a.name, size: a.size, mime_type: a.mime_type, width: a.width ?? null, height: a.height ?? null, blur_hash: a.blur_hash ?? null };
  });
}
function readAttachments(svc: Service, json: string) {
  return (JSON.parse(json) as any[]).map((a) => ({ url: svc.store.signedUrl(a.object_id), name: a.name, size: a.size, mime_type: a.mime_type, thumbnail_url: svc.store.signedUrl(a.thumb_object_id), width: a.width, height: a.height, blur_hash: a.blur_hash }));
}

function background(svc: Service, id: string | null) {
  if (!id) return null;
  const b = svc.db.prepare("SELECT * FROM board_backgrounds WHERE id = ?").get(id) as any;
  if (!b) return null;
  return { id: b.id, url: svc.store.signedUrl(b.object_id), name: b.name, size: b.size, mime_type: b.mime_type, thumbnail_url: svc.store.signedUrl(b.thumbnail_object_id), blur_hash: b.blur_hash, created_by: b.created_by };
}

export function boardDocument(svc: Service, b: BoardRow) {
  const cards = svc.db.prepare("SELECT * FROM board_cards WHERE board_id = ? ORDER BY position").all(b.id) as CardRow[];
  const counts = new Map((svc.db.prepare("SELECT card_id, COUNT(*) n FROM card_comments WHERE card_id IN (SELECT id FROM board_cards WHERE board_id = ?) GROUP BY card_id").all(b.id) as { card_id: string; n: number }[]).map((r) => [r.card_id, r.n]));
  // The stored position only orders; clients read a card's 0-based index within its list.
  const card = (c: CardRow, position: number) => ({
    id: c.id, column_id: c.column_id, position, title: c.title, description: c.description,
    description_mentions: JSON.parse(c.description_mentions), label_ids: JSON.parse(c.label_ids),
    assignees: (JSON.parse(c.assignee_ids) as string[]).map((u) => { const p = person(svc, b.team_id, u); return { user_id: u, display_name: p.display_name, avatar_url: p.avatar_url }; }),
    attachments: readAttachments(svc, c.attachments), comment_count: counts.get(c.id) ?? 0, source: c.source ? JSON.parse(c.source) : null,
    archived_at: c.archived_at, created_at: c.created_at, updated_at: c.updated_at,
  });
  const columns = svc.db.prepare("SELECT * FROM board_columns WHERE board_id = ? ORDER BY position").all(b.id) as { id: string; name: string; archived_at: string | null }[];
  const col = (c: (typeof columns)[number]) => ({
    id: c.id, name: c.name, cards: cards.filter((x) => x.column_id === c.id && !x.archived_at).map((x, i) => card(x, i)),
    archived_cards: cards.filter((x) => x.column_id === c.id && x.archived_at).map((x, i) => card(x, i)), ...(c.archived_at ? { archived_at: c.archived_at } : {}),
  });
  return {
    id: b.id, team_id: b.team_id, name: b.name, created_by: b.created_by, updated_at: b.updated_at, background_preset: b.background_preset,
    background_image: background(svc, b.background_id),
    labels: svc.db.prepare("SELECT id, name, color FROM board_labels WHERE board_id = ? ORDER BY position").all(b.id),
    columns: columns.filter((c) => !c.archived_at).map(col), archived_columns: columns.filter((c) => c.archived_at).map(col),
    import_progress: b.import_total !== null && b.import_done !== null && b.import_done < b.import_total ? { done: b.import_done, total: b.import_total } : null,
  };
}

function listItem(svc: Service, b: BoardRow, viewer: string) {
  const q = (sql: string) => svc.db.prepare(sql).pluck().get(b.id) as number;
  return {
    id: b.id, team_id: b.team_id, name: b.name, created_by: b.created_by, updated_at: b.updated_at, background_preset: b.background_preset,
    background_image: background(svc, b.background_id),
    starred_at: (svc.db.prepare("SELECT starred_at FROM board_members WHERE board_id = ? AND user_id = ?").pluck().get(b.id, viewer) as string | null) ?? null,
    member_count: q("SELECT COUNT(*) FROM board_members WHERE board_id = ?"),
    column_count: q("SELECT COUNT(*) FROM board_columns WHERE board_id = ? AND archived_at IS NULL"),
    card_count: q("SELECT COUNT(*) FROM board_cards c JOIN board_columns k ON k.id = c.column_id WHERE c.board_id = ? AND c.archived_at IS NULL AND k.archived_at IS NULL"),
  };
}

function boardMemberIds(svc: Service, boardId: string) {
  return svc.db.prepare("SELECT user_id FROM board_members WHERE board_id = ?").pluck().all(boardId) as string[];
}

/** A board the caller may open: its members, and the team's owners and admins. */
function boardOf(ctx: Ctx): { me: MemberRow; board: BoardRow } {
  const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
  const board = ctx.svc.db.prepare("SELECT * FROM boards WHERE id = ? AND team_id = ?").get(ctx.params.board, me.team_id) as BoardRow | undefined;
  if (!board) throw notFound("Board not found", "board_not_found");
  if (!isAdminRole(me.role) && !ctx.svc.db.prepare("SELECT 1 FROM board_members WHERE board_id = ? AND user_id = ?").get(board.id, ctx.userId)) throw notFound("Board not found", "board_not_found");
  return { me, board };
}

/** Marks the board changed and pushes the whole document to the team's sockets of its members. */
function changed(svc: Service, boardId: string) {
  svc.db.prepare("UPDATE boards SET updated_at = ? WHERE id = ?").run(nowIso(), boardId);
  const b = svc.db.prepare("SELECT * FROM boards WHERE id = ?").get(boardId) as BoardRow;
  const doc = boardDocument(svc, b);
  svc.hub.toUsers(b.team_id, boardViewers(svc, b), { type: "board_changed", payload: { board_id: boardId, board: doc } });
  return { board: doc };
}

/** Who sees a board live: its members and the team's owners and admins who are connected. */
function boardViewers(svc: Service, b: BoardRow): Set<string> {
  const viewers = new Set(boardMemberIds(svc, b.id));
  for (const c of svc.hub.clientsInTeam(b.team_id)) {
    const m = memberRow(svc, b.team_id, c.userId);
    if (m && isAdminRole(m.role)) viewers.add(c.userId);
  }
  return viewers;
}

/** Renaming, deleting and choosing the members of a board belong to its creator. */
function requireBoardOwner(ctx: Ctx, board: BoardRow) {
  if (board.created_by !== ctx.userId) throw forbidden("Only the board's owner can do this", "not_board_owner");
}

function cardOf(svc: Service, board: BoardRow, cardId: string): CardRow {
  const c = svc.db.prepare("SELECT * FROM board_cards WHERE id = ? AND board_id = ?").get(cardId, board.id) as CardRow | undefined;
  if (!c) throw notFound("Card not found", "card_not_found");
  return c;
}
function activeCards(svc: Service, columnId: string) {
  return svc.db.prepare("SELECT COUNT(*) FROM board_cards WHERE column_id = ? AND archived_at IS NULL").pluck().get(columnId) as number;
}
function event(svc: Service, cardId: string, kind: string, actor: string, extra: { subject?: string; from?: string | null; to?: string | null } = {}) {
  svc.db.prepare("INSERT INTO card_events (id, card_id, kind, actor_id, subject_id, from_value, to_value, created_at) VALUES (?,?,?,?,?,?,?,?)")
    .run(newId(), cardId, kind, actor, extra.subject ?? null, extra.from ?? null, extra.to ?? null, nowIso());
}
function notify(svc: Service, board: BoardRow, card: CardRow, actor: string, kind: string, users: Iterable<string>, extra: { comment_id?: string; snippet?: string } = {}) {
  const stmt = svc.db.prepare("INSERT INTO board_notifications (id, team_id, user_id, kind, actor_id, board_id, card_id, comment_id, card_title, board_name, snippet, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
  for (const u of new Set(users)) {
    if (u === actor) continue;
    stmt.run(newId(), board.team_id, u, kind, actor, board.id, card.id, extra.comment_id ?? null, card.title, board.name, extra.snippet ?? null, nowIso());
    svc.hub.toUsers(board.team_id, [u], { type: "board_notifications_changed", payload: { user_id: u } });
  }
}

function createBoard(svc: Service, teamId: string, userId: string, name: string): string {
  const id = newId();
  const now = nowIso();
  svc.db.prepare("INSERT INTO boards (id, team_id, name, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?)").run(id, teamId, name, userId, now, now);
  svc.db.prepare("INSERT INTO board_members (board_id, user_id) VALUES (?,?)").run(id, userId);
  return id;
}

const IMPORT_LIMIT = 20 * 1024 * 1024;

type Obj = Record<string, any>;
const isObj = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);
const objects = (v: unknown): Obj[] => (Array.isArray(v) ? v.filter(isObj) : []);
const clip = (v: unknown, max: number) => [...String(v ?? "").trim()].slice(0, max).join("");
const byPos = (a: Obj, b: Obj) => (Number(a.pos) || 0) - (Number(b.pos) || 0);

interface TrelloExport { name: string; labels: Obj[]; lists: Obj[]; cards: Obj[]; checklists: Obj[]; actions: Obj[] }

/** The parts of a board export that are read; anything else is refused as not an export. */
function trelloExport(text: string): TrelloExport {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    throw badRequest("This is not a Trello board export", "not_trello");
  }
  if (!isObj(data) || typeof data.name !== "string" || !Array.isArray(data.lists) || !Array.isArray(data.cards)) throw badRequest("This is not a Trello board export", "not_trello");
  return { name: data.name, labels: objects(data.labels), lists: objects(data.lists), cards: objects(data.cards), checklists: objects(data.checklists), actions: objects(data.actions) };
}

/** Checklists become lines of the card's notes: "[x] done" or "[ ] open" under the list's name. */
function checklistText(lists: Obj[]): string {
  return lists.sort(byPos).map((l) => [clip(l.name, 200), ...objects(l.checkItems).sort(byPos).map((i) => `${i.state === "complete" ? "[x]" : "[ ]"} ${clip(i.name, 500)}`)].join("\n")).join("\n\n");
}

function importTrello(svc: Service, teamId: string, userId: string, data: TrelloExport): string {
  const id = createBoard(svc, teamId, userId, clip(data.name, 60) || "Imported board");
  const labelMap = new Map<string, string>();
  data.labels.slice(0, LABEL_LIMIT).forEach((l, i) => {
    const lid = newId();
    labelMap.set(String(l.id), lid);
    const color = (colors as readonly string[]).includes(l.color) ? l.color : "blue";
    svc.db.prepare("INSERT INTO board_labels (id, board_id, name, color, position) VALUES (?,?,?,?,?)").run(lid, id, clip(l.name, 40), color, i);
  });
  const colMap = new Map<string, string>();
  const now = nowIso();
  [...data.lists].sort(byPos).slice(0, COLUMN_LIMIT).forEach((l, i) => {
    const cid = newId();
    colMap.set(String(l.id), cid);
    svc.db.prepare("INSERT INTO board_columns (id, board_id, name, position, archived_at) VALUES (?,?,?,?,?)").run(cid, id, clip(l.name, 60) || "List", i, l.closed ? now : null);
  });
  const checklists = new Map<string, Obj[]>();
  for (const c of data.checklists) checklists.set(String(c.idCard), [...(checklists.get(String(c.idCard)) ?? []), c]);
  const cardMap = new Map<string, string>();
  const perColumn = new Map<string, number>();
  for (const c of [...data.cards].sort(byPos)) {
    const col = colMap.get(String(c.idList));
    if (!col || (perColumn.get(col) ?? 0) >= CARD_LIMIT) continue;
    const pos = perColumn.get(col) ?? 0;
    perColumn.set(col, pos + 1);
    const labels = (Array.isArray(c.idLabels) ? c.idLabels : []).map((x: unknown) => labelMap.get(String(x))).filter(Boolean);
    const notes = [String(c.desc ?? "").trim(), checklistText(checklists.get(String(c.id)) ?? [])].filter(Boolean).join("\n\n");
    const cardId = newId();
    cardMap.set(String(c.id), cardId);
    svc.db.prepare("INSERT INTO board_cards (id, board_id, column_id, position, title, description, label_ids, archived_at, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
      .run(cardId, id, col, pos, clip(c.name, 200) || "Card", notes ? [...notes].slice(0, 4000).join("") : null, JSON.stringify(labels), c.closed ? now : null, userId, now, now);
  }
  // Comments come in as the importer's: the export's people are not members here.
  const comments = data.actions.filter((a) => a.type === "commentCard" && isObj(a.data) && isObj(a.data.card)).reverse();
  for (const a of comments) {
    const cardId = cardMap.get(String(a.data.card.id));
    const text = clip(a.data.text, 2000);
    if (!cardId || !text) continue;
    const at = typeof a.date === "string" && !Number.isNaN(Date.parse(a.date)) ? new Date(a.date).toISOString() : now;
    svc.db.prepare("INSERT INTO card_comments (id, card_id, author_id, body, created_at) VALUES (?,?,?,?,?)").run(newId(), cardId, userId, text, at);
  }
  return id;
}

export function registerBoardRoutes(r: Router) {
  r.get("/teams/:team/boards", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const rows = ctx.svc.db.prepare(`SELECT * FROM boards WHERE team_id = ? AND (? OR id IN (SELECT board_id FROM board_members WHERE user_id = ?)) ORDER BY updated_at DESC`)
      .all(me.team_id, isAdminRole(me.role) ? 1 : 0, ctx.userId) as BoardRow[];
    return { boards: rows.map((b) => listItem(ctx.svc, b, ctx.userId)) };
  });

  r.get("/teams/:team/boards/cards", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const q = `%${(ctx.query.get("q") ?? "").slice(0, 100).replace(/[%_\\]/g, (m) => "\\" + m)}%`;
    const cards = ctx.svc.db.prepare(`SELECT c.id, c.title, b.name AS board_name, k.name AS column_name, b.id AS board_id FROM board_cards c
      JOIN boards b ON b.id = c.board_id JOIN board_columns k ON k.id = c.column_id
      WHERE b.team_id = ? AND c.archived_at IS NULL AND c.title LIKE ? ESCAPE '\\'
        AND (? OR b.id IN (SELECT board_id FROM board_members WHERE user_id = ?)) ORDER BY c.updated_at DESC LIMIT 20`)
      .all(me.team_id, q, isAdminRole(me.role) ? 1 : 0, ctx.userId);
    return { cards };
  });

  r.post("/teams/:team/boards", async (ctx) => {
    const { name } = await ctx.body(z.object({ name: name60 }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const id = createBoard(ctx.svc, me.team_id, ctx.userId, name);
    ctx.svc.hub.toUsers(me.team_id, [ctx.userId], { type: "board_membership_changed", payload: {} });
    return { board: boardDocument(ctx.svc, ctx.svc.db.prepare("SELECT * FROM boards WHERE id = ?").get(id) as BoardRow) };
  });

  r.post("/teams/:team/boards/import/trello", async (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const type = String(ctx.req.headers["content-type"] ?? "");
    if (!type.startsWith("multipart/form-data")) throw badRequest("Expected a multipart form", "invalid_multipart");
    const raw = await readBody(ctx.req, IMPORT_LIMIT).catch((error) => {
      if (error instanceof ApiError && error.status === 413) throw new ApiError(413, "too_large", `The export file is larger than ${IMPORT_LIMIT / 1024 / 1024} MB`);
      throw error;
    });
    const { files } = parseMultipart(raw, type);
    const file = files.find((f) => f.field === "file");
    if (!file) throw badRequest("The form has no file part", "missing_file");
    const data = trelloExport(file.data.toString("utf8"));
    const svc = ctx.svc;
    const boardId = svc.db.transaction(() => importTrello(svc, me.team_id, ctx.userId, data))();
    const total = data.cards.length;
    svc.hub.toUsers(me.team_id, [ctx.userId], { type: "board_import_progress", payload: { board_id: boardId, done: total, total } });
    svc.hub.toUsers(me.team_id, [ctx.userId], { type: "board_membership_changed", payload: {} });
    return { board: boardDocument(svc, svc.db.prepare("SELECT * FROM boards WHERE id = ?").get(boardId) as BoardRow) };
  });

  r.get("/teams/:team/boards/:board", (ctx) => ({ board: boardDocument(ctx.svc, boardOf(ctx).board) }));

  r.patch("/teams/:team/boards/:board", async (ctx) => {
    const { name } = await ctx.body(z.object({ name: name60 }));
    const { board } = boardOf(ctx);
    requireBoardOwner(ctx, board);
    ctx.svc.db.prepare("UPDATE boards SET name = ? WHERE id = ?").run(name, board.id);
    return changed(ctx.svc, board.id);
  });

  r.delete("/teams/:team/boards/:board", (ctx) => {
    const { me, board } = boardOf(ctx);
    requireBoardOwner(ctx, board);
    const members = boardMemberIds(ctx.svc, board.id);
    const viewers = boardViewers(ctx.svc, board);
    ctx.svc.db.prepare("DELETE FROM boards WHERE id = ?").run(board.id);
    // Notifications about a deleted board would open nothing; they and their unread count go with it.
    ctx.svc.db.prepare("DELETE FROM board_notifications WHERE board_id = ?").run(board.id);
    ctx.svc.hub.toUsers(me.team_id, viewers, { type: "board_changed", payload: { board_id: board.id, board: null } });
    ctx.svc.hub.toUsers(me.team_id, members, { type: "board_membership_changed", payload: {} });
    return null;
  });

  r.put("/teams/:team/boards/:board/background", async (ctx) => {
    const body = await ctx.body(z.object({ preset: z.string().max(40).optional(), image_id: z.string().max(64).optional() }));
    const { me, board } = boardOf(ctx);
    if (body.image_id && !ctx.svc.db.prepare("SELECT 1 FROM board_backgrounds WHERE id = ? AND team_id = ?").get(body.image_id, me.team_id)) throw notFound("Background not found", "background_not_found");
    ctx.svc.db.prepare("UPDATE boards SET background_preset = ?, background_id = ? WHERE id = ?").run(body.image_id ? null : body.preset ?? null, body.image_id ?? null, board.id);
    return changed(ctx.svc, board.id);
  });

  r.get("/teams/:team/board-backgrounds", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const ids = ctx.svc.db.prepare("SELECT id FROM board_backgrounds WHERE team_id = ? ORDER BY created_at DESC").pluck().all(me.team_id) as string[];
    return { backgrounds: ids.map((id) => background(ctx.svc, id)) };
  });
  r.post("/teams/:team/board-backgrounds", async (ctx) => {
    const body = await ctx.body(z.object({ url: z.string().max(2048), name: z.string().max(255), size: z.number().nonnegative(), mime_type: z.string().max(255), thumbnail_url: z.string().max(2048).nullish(), blur_hash: z.string().max(200).nullish() }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const obj = ctx.svc.store.objectFromUrl(body.url, me.team_id);
    if (!obj || !obj.mime_type.startsWith("image/")) throw badRequest("url must be an image uploaded to this team", "invalid_file_url");
    const thumb = body.thumbnail_url ? ctx.svc.store.objectFromUrl(body.thumbnail_url, me.team_id) : null;
    const id = newId();
    ctx.svc.db.prepare("INSERT INTO board_backgrounds (id, team_id, object_id, thumbnail_object_id, name, size, mime_type, blur_hash, created_by, created_at) VALUES (?,?,?,?,?,?,?,?,?,?)")
      .run(id, me.team_id, obj.id, thumb?.id ?? null, body.name, obj.size, obj.mime_type, body.blur_hash ?? null, ctx.userId, nowIso());
    return { background: background(ctx.svc, id) };
  });
  r.delete("/teams/:team/board-backgrounds/:background", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const b = ctx.svc.db.prepare("SELECT * FROM board_backgrounds WHERE id = ? AND team_id = ?").get(ctx.params.background, me.team_id) as any;
    if (!b) throw notFound("Background not found", "background_not_found");
    if (b.created_by !== ctx.userId && me.role !== "owner") throw forbidden("Only the uploader or a team owner can delete it", "forbidden");
    const boards = ctx.svc.db.prepare("SELECT id FROM boards WHERE background_id = ?").pluck().all(b.id) as string[];
    ctx.svc.db.prepare("UPDATE boards SET background_id = NULL WHERE background_id = ?").run(b.id);
    ctx.svc.db.prepare("DELETE FROM board_backgrounds WHERE id = ?").run(b.id);
    for (const id of boards) changed(ctx.svc, id);
    return null;
  });

  const star = (on: boolean) => (ctx: Ctx) => {
    const { board } = boardOf(ctx);
    const at = on ? nowIso() : null;
    const res = ctx.svc.db.prepare("UPDATE board_members SET starred_at = ? WHERE board_id = ? AND user_id = ?").run(at, board.id, ctx.userId);
    if (!res.changes) ctx.svc.db.prepare("INSERT INTO board_members (board_id, user_id, starred_at) VALUES (?,?,?)").run(board.id, ctx.userId, at);
    return { starred_at: at };
  };
  r.put("/teams/:team/boards/:board/star", star(true));
  r.delete("/teams/:team/boards/:board/star", star(false));

  const members = (svc: Service, board: BoardRow) => ({ members: boardMemberIds(svc, board.id).map((u) => { const p = person(svc, board.team_id, u); return { user_id: u, display_name: p.display_name, avatar_url: p.avatar_url }; }) });
  r.get("/teams/:team/boards/:board/members", (ctx) => members(ctx.svc, boardOf(ctx).board));
  r.post("/teams/:team/boards/:board/members", async (ctx) => {
    const { user_id } = await ctx.body(z.object({ user_id: z.string().min(1).max(64) }));
    const { me, board } = boardOf(ctx);
    requireBoardOwner(ctx, board);
    const m = memberRow(ctx.svc, me.team_id, user_id);
    if (!m || m.removed_at) throw notFound("Member not found", "member_not_found");
    ctx.svc.db.prepare("INSERT OR IGNORE INTO board_members (board_id, user_id) VALUES (?,?)").run(board.id, user_id);
    ctx.svc.hub.toUsers(me.team_id, [user_id], { type: "board_membership_changed", payload: {} });
    return members(ctx.svc, board);
  });
  r.delete("/teams/:team/boards/:board/members/:user", (ctx) => {
    const { me, board } = boardOf(ctx);
    requireBoardOwner(ctx, board);
    if (ctx.params.user === board.created_by) throw badRequest("The board's owner stays on the board", "owner_stays");
    ctx.svc.db.prepare("DELETE FROM board_members WHERE board_id = ? AND user_id = ?").run(board.id, ctx.params.user);
    ctx.svc.hub.toUsers(me.team_id, [ctx.params.user!], { type: "board_membership_changed", payload: {} });
    return null;
  });

  // Literal column and card routes come before the parameter routes.
  r.put("/teams/:team/boards/:board/columns/order", async (ctx) => {
    const { column_ids } = await ctx.body(z.object({ column_ids: z.array(z.string().max(64)).max(200) }));
    const { board } = boardOf(ctx);
    const set = ctx.svc.db.prepare("UPDATE board_columns SET position = ? WHERE id = ? AND board_id = ?");
    ctx.svc.db.transaction(() => column_ids.forEach((id, i) => set.run(i, id, board.id)))();
    changed(ctx.svc, board.id);
    return null;
  });
  r.put("/teams/:team/boards/:board/cards/order", async (ctx) => {
    const { column_id, card_ids } = await ctx.body(z.object({ column_id: z.string().max(64), card_ids: z.array(z.string().max(64)).max(1000) }));
    const { board } = boardOf(ctx);
    const col = ctx.svc.db.prepare("SELECT * FROM board_columns WHERE id = ? AND board_id = ?").get(column_id, board.id);
    if (!col) throw notFound("Column not found", "column_not_found");
    const listed = [...new Set(card_ids)].map((id) => cardOf(ctx.svc, board, id));
    const moved = listed.filter((c) => c.column_id !== column_id);
    // The limit is checked before anything changes: a refused move moves nothing.
    if (activeCards(ctx.svc, column_id) + moved.filter((c) => !c.archived_at).length > CARD_LIMIT) throw conflict("The column is full", "card_limit");
    const place = ctx.svc.db.prepare("UPDATE board_cards SET column_id = ?, position = ?, updated_at = ? WHERE id = ?");
    ctx.svc.db.transaction(() => listed.forEach((c, i) => place.run(column_id, i, c.column_id !== column_id ? nowIso() : c.updated_at, c.id)))();
    const columnName = (id: string) => ctx.svc.db.prepare("SELECT name FROM board_columns WHERE id = ?").pluck().get(id) as string | undefined;
    for (const c of moved) {
      event(ctx.svc, c.id, "moved", ctx.userId, { from: columnName(c.column_id) ?? null, to: columnName(column_id) ?? null });
      notify(ctx.svc, board, c, ctx.userId, "board_card_moved", JSON.parse(c.assignee_ids));
    }
    changed(ctx.svc, board.id);
    return null;
  });

  r.post("/teams/:team/boards/:board/columns", async (ctx) => {
    const body = await ctx.body(z.object({ name: name60, position: z.number().int().nonnegative().optional() }));
    const { board } = boardOf(ctx);
    const cols = ctx.svc.db.prepare("SELECT id FROM board_columns WHERE board_id = ? AND archived_at IS NULL ORDER BY position").pluck().all(board.id) as string[];
    if (cols.length >= COLUMN_LIMIT) throw conflict(`A board holds at most ${COLUMN_LIMIT} columns`, "column_limit");
    const id = newId();
    cols.splice(Math.min(body.position ?? cols.length, cols.length), 0, id);
    ctx.svc.db.transaction(() => {
      ctx.svc.db.prepare("INSERT INTO board_columns (id, board_id, name, position) VALUES (?,?,?,?)").run(id, board.id, body.name, 0);
      cols.forEach((c, i) => ctx.svc.db.prepare("UPDATE board_columns SET position = ? WHERE id = ?").run(i, c));
    })();
    return changed(ctx.svc, board.id);
  });
  r.patch("/teams/:team/boards/:board/columns/:column", async (ctx) => {
    const body = await ctx.body(z.union([z.object({ name: name60 }).strict(), z.object({ archived: z.boolean() }).strict()]));
    const { board } = boardOf(ctx);
    const col = ctx.svc.db.prepare("SELECT * FROM board_columns WHERE id = ? AND board_id = ?").get(ctx.params.column, board.id) as any;
    if (!col) throw notFound("Column not found", "column_not_found");
    if ("name" in body) ctx.svc.db.prepare("UPDATE board_columns SET name = ? WHERE id = ?").run(body.name, col.id);
    else if (body.archived) ctx.svc.db.prepare("UPDATE board_columns SET archived_at = COALESCE(archived_at, ?) WHERE id = ?").run(nowIso(), col.id);
    else {
      const active = ctx.svc.db.prepare("SELECT COUNT(*) FROM board_columns WHERE board_id = ? AND archived_at IS NULL").pluck().get(board.id) as number;
      if (col.archived_at && active >= COLUMN_LIMIT) throw conflict(`A board holds at most ${COLUMN_LIMIT} columns`, "column_limit");
      ctx.svc.db.prepare("UPDATE board_columns SET archived_at = NULL, position = ? WHERE id = ?").run(active, col.id);
    }
    return changed(ctx.svc, board.id);
  });
  r.delete("/teams/:team/boards/:board/columns/:column", (ctx) => {
    const { board } = boardOf(ctx);
    const res = ctx.svc.db.prepare("DELETE FROM board_columns WHERE id = ? AND board_id = ?").run(ctx.params.column, board.id);
    if (!res.changes) throw notFound("Column not found", "column_not_found");
    ctx.svc.db.prepare("DELETE FROM board_cards WHERE column_id = ?").run(ctx.params.column);
    changed(ctx.svc, board.id);
    return null;
  });
  r.post("/teams/:team/boards/:board/columns/:column/cards/archive", (ctx) => {
    const { board } = boardOf(ctx);
    ctx.svc.db.prepare("UPDATE board_cards SET archived_at = ? WHERE column_id = ? AND board_id = ? AND archived_at IS NULL").run(nowIso(), ctx.params.column, board.id);
    changed(ctx.svc, board.id);
    return null;
  });

  r.post("/teams/:team/boards/:board/columns/:column/cards", async (ctx) => {
    const body = await ctx.body(z.object({ title, description: z.string().max(4000).nullish(), message_id: z.string().max(64).nullish(), attachments: attachments.nullish() }));
    const { me, board } = boardOf(ctx);
    const col = ctx.svc.db.prepare("SELECT * FROM board_columns WHERE id = ? AND board_id = ? AND archived_at IS NULL").get(ctx.params.column, board.id);
    if (!col) throw notFound("Column not found", "column_not_found");
    if (activeCards(ctx.svc, ctx.params.column!) >= CARD_LIMIT) throw conflict(`A column holds at most ${CARD_LIMIT} cards`, "card_limit");
    let source: Record<string, unknown> | null = null;
    if (body.message_id) {
      const m = ctx.svc.db.prepare(`SELECT m.* FROM messages m JOIN channels c ON c.id = m.channel_id JOIN channel_members cm ON cm.channel_id = c.id AND cm.user_id = ?
        WHERE m.id = ? AND c.team_id = ?`).get(ctx.userId, body.message_id, me.team_id) as any;
      if (!m) throw notFound("Message not found", "message_not_found");
      const b = JSON.parse(m.body);
      source = {
        message_id: m.id, channel_id: m.channel_id, thread_root_id: m.thread_root_id, sender_name: person(ctx.svc, me.team_id, m.sender_id).display_name,
        content: m.content, voice_url: null, file_url: null, file_name: b.file?.name ?? null, file_mime_type: b.file?.mime_type ?? null,
        file_thumbnail_url: null, attachment_count: b.attachments?.length ?? 0,
      };
    }
    const id = newId();
    const now = nowIso();
    const pos = (ctx.svc.db.prepare("SELECT COALESCE(MAX(position), -1) FROM board_cards WHERE column_id = ?").pluck().get(ctx.params.column) as number) + 1;
    ctx.svc.db.prepare("INSERT INTO board_cards (id, board_id, column_id, position, title, description, attachments, source, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?)")
      .run(id, board.id, ctx.params.column, pos, body.title, body.description || null, JSON.stringify(storeAttachments(ctx.svc, me.team_id, body.attachments ?? [])), source ? JSON.stringify(source) : null, ctx.userId, now, now);
    event(ctx.svc, id, "created", ctx.userId);
    return changed(ctx.svc, board.id);
  });

  r.patch("/teams/:team/boards/:board/cards/:card", async (ctx) => {
    const body = await ctx.body(z.union([
      z.object({ title }).strict(),
      z.object({ description: z.string().max(4000).nullable(), description_mentions: z.array(userMention).max(50).optional() }).strict(),
      z.object({ attachments }).strict(),
      z.object({ label_ids: z.array(z.string().max(64)).max(LABEL_LIMIT) }).strict(),
      z.object({ assignee_ids: z.array(z.string().max(64)).max(50) }).strict(),
      z.object({ archived: z.boolean() }).strict(),
    ]));
    const { me, board } = boardOf(ctx);
    const svc = ctx.svc;
    const card = cardOf(svc, board, ctx.params.card!);
    const set = (sql: string, ...v: unknown[]) => svc.db.prepare(`UPDATE board_cards SET ${sql}, updated_at = ? WHERE id = ?`).run(...v, nowIso(), card.id);
    const assignees = JSON.parse(card.assignee_ids) as string[];
    if ("title" in body) {
      set("title = ?", body.title);
      event(svc, card.id, "renamed", ctx.userId, { from: card.title, to: body.title });
      notify(svc, board, card, ctx.userId, "board_card_edited", assignees);
    } else if ("description" in body) {
      set("description = ?, description_mentions = ?", body.description || null, JSON.stringify(body.description_mentions ?? []));
      event(svc, card.id, "notes_edited", ctx.userId);
      notify(svc, board, card, ctx.userId, "board_card_mentioned", (body.description_mentions ?? []).map((m) => m.user_id).filter((u) => memberRow(svc, me.team_id, u)));
    } else if ("attachments" in body) {
      const before = (JSON.parse(card.attachments) as unknown[]).length;
      set("attachments = ?", JSON.stringify(storeAttachments(svc, me.team_id, body.attachments)));
      const diff = body.attachments.length - before;
      if (diff) event(svc, card.id, diff > 0 ? "files_added" : "files_removed", ctx.userId, { to: String(Math.abs(diff)) });
    } else if ("label_ids" in body) {
      const valid = new Set(svc.db.prepare("SELECT id FROM board_labels WHERE board_id = ?").pluck().all(board.id) as string[]);
      set("label_ids = ?", JSON.stringify([...new Set(body.label_ids)].filter((l) => valid.has(l))));
    } else if ("assignee_ids" in body) {
      const next = [...new Set(body.assignee_ids)].filter((u) => { const m = memberRow(svc, me.team_id, u); return m && !m.removed_at; });
      set("assignee_ids = ?", JSON.stringify(next));
      for (const u of next.filter((u) => !assignees.includes(u))) event(svc, card.id, "assigned", ctx.userId, { subject: u });
      for (const u of assignees.filter((u) => !next.includes(u))) event(svc, card.id, "unassigned", ctx.userId, { subject: u });
      notify(svc, board, card, ctx.userId, "board_card_assigned", next.filter((u) => !assignees.includes(u)));
    } else {
      if (!body.archived && card.archived_at && activeCards(svc, card.column_id) >= CARD_LIMIT) throw conflict("The column is full", "card_limit");
      set("archived_at = ?", body.archived ? card.archived_at ?? nowIso() : null);
      event(svc, card.id, body.archived ? "archived" : "restored", ctx.userId);
    }
    return changed(svc, board.id);
  });

  r.delete("/teams/:team/boards/:board/cards/:card", (ctx) => {
    const { board } = boardOf(ctx);
    const card = cardOf(ctx.svc, board, ctx.params.card!);
    notify(ctx.svc, board, card, ctx.userId, "board_card_deleted", JSON.parse(card.assignee_ids));
    ctx.svc.db.prepare("DELETE FROM board_cards WHERE id = ?").run(card.id);
    changed(ctx.svc, board.id);
    return null;
  });

  const labelBody = z.object({ name: z.string().trim().max(40), color: z.enum(colors) });
  r.post("/teams/:team/boards/:board/labels", async (ctx) => {
    const body = await ctx.body(labelBody);
    const { board } = boardOf(ctx);
    const n = ctx.svc.db.prepare("SELECT COUNT(*) FROM board_labels WHERE board_id = ?").pluck().get(board.id) as number;
    if (n >= LABEL_LIMIT) throw conflict(`A board holds at most ${LABEL_LIMIT} labels`, "label_limit");
    ctx.svc.db.prepare("INSERT INTO board_labels (id, board_id, name, color, position) VALUES (?,?,?,?,?)").run(newId(), board.id, body.name, body.color, n);
    return changed(ctx.svc, board.id);
  });
  r.patch("/teams/:team/boards/:board/labels/:label", async (ctx) => {
    const body = await ctx.body(labelBody);
    const { board } = boardOf(ctx);
    const res = ctx.svc.db.prepare("UPDATE board_labels SET name = ?, color = ? WHERE id = ? AND board_id = ?").run(body.name, body.color, ctx.params.label, board.id);
    if (!res.changes) throw notFound("Label not found", "label_not_found");
    return changed(ctx.svc, board.id);
  });
  r.delete("/teams/:team/boards/:board/labels/:label", (ctx) => {
    const { board } = boardOf(ctx);
    const res = ctx.svc.db.prepare("DELETE FROM board_labels WHERE id = ? AND board_id = ?").run(ctx.params.label, board.id);
    if (!res.changes) throw notFound("Label not found", "label_not_found");
    for (const c of ctx.svc.db.prepare("SELECT id, label_ids FROM board_cards WHERE board_id = ?").all(board.id) as CardRow[]) {
      const ids = (JSON.parse(c.label_ids) as string[]).filter((l) => l !== ctx.params.label);
      ctx.svc.db.prepare("UPDATE board_cards SET label_ids = ? WHERE id = ?").run(JSON.stringify(ids), c.id);
    }
    return changed(ctx.svc, board.id);
  });

  const comment = (svc: Service, teamId: string, c: any) => ({
    id: c.id, card_id: c.card_id, body: c.body, mentions: JSON.parse(c.mentions), attachments: readAttachments(svc, c.attachments),
    author: (({ id, display_name, avatar_url }) => ({ id, display_name, avatar_url }))(person(svc, teamId, c.author_id)), created_at: c.created_at, edited_at: c.edited_at,
  });
  const commentsChanged = (svc: Service, board: BoardRow, cardId: string) => {
    svc.hub.toUsers(board.team_id, boardMemberIds(svc, board.id), { type: "board_card_comments_changed", payload: { board_id: board.id, card_id: cardId } });
    changed(svc, board.id);
  };
  r.get("/teams/:team/boards/:board/cards/:card/comments", (ctx) => {
    const { board } = boardOf(ctx);
    const card = cardOf(ctx.svc, board, ctx.params.card!);
    const comments = ctx.svc.db.prepare("SELECT * FROM card_comments WHERE card_id = ? ORDER BY created_at").all(card.id).map((c) => comment(ctx.svc, board.team_id, c));
    const events = (ctx.svc.db.prepare("SELECT * FROM card_events WHERE card_id = ? ORDER BY created_at").all(card.id) as any[]).map((e) => {
      const actor = e.actor_id ? person(ctx.svc, board.team_id, e.actor_id) : null;
      return { id: e.id, kind: e.kind, actor: actor ? { display_name: actor.display_name, avatar_url: actor.avatar_url } : null, subject: e.subject_id ? { display_name: person(ctx.svc, board.team_id, e.subject_id).display_name } : null, from: e.from_value, to: e.to_value, created_at: e.created_at };
    });
    return { comments, events };
  });
  const commentBody = z.object({ body: z.string().trim().min(1).max(2000), mentions: z.array(userMention).max(50).default([]), attachments: attachments.optional() });
  r.post("/teams/:team/boards/:board/cards/:card/comments", async (ctx) => {
    const body = await ctx.body(commentBody);
    const { me, board } = boardOf(ctx);
    const card = cardOf(ctx.svc, board, ctx.params.card!);
    const id = newId();
    ctx.svc.db.prepare("INSERT INTO card_comments (id, card_id, author_id, body, mentions, attachments, created_at) VALUES (?,?,?,?,?,?,?)")
      .run(id, card.id, ctx.userId, body.body, JSON.stringify(body.mentions), JSON.stringify(storeAttachments(ctx.svc, me.team_id, body.attachments ?? [])), nowIso());
    const mentioned = body.mentions.map((m) => m.user_id);
    notify(ctx.svc, board, card, ctx.userId, "board_card_mentioned", mentioned, { comment_id: id, snippet: body.body.slice(0, 140) });
    notify(ctx.svc, board, card, ctx.userId, "board_card_commented", (JSON.parse(card.assignee_ids) as string[]).filter((u) => !mentioned.includes(u)), { comment_id: id, snippet: body.body.slice(0, 140) });
    commentsChanged(ctx.svc, board, card.id);
    return comment(ctx.svc, board.team_id, ctx.svc.db.prepare("SELECT * FROM card_comments WHERE id = ?").get(id));
  });
  r.patch("/teams/:team/boards/:board/cards/:card/comments/:comment", async (ctx) => {
    const body = await ctx.body(commentBody.omit({ attachments: true }));
    const { board } = boardOf(ctx);
    const c = ctx.svc.db.prepare("SELECT * FROM card_comments WHERE id = ? AND card_id = ?").get(ctx.params.comment, cardOf(ctx.svc, board, ctx.params.card!).id) as any;
    if (!c) throw notFound("Comment not found", "comment_not_found");
    if (c.author_id !== ctx.userId) throw forbidden("Only the author can edit a comment", "not_author");
    ctx.svc.db.prepare("UPDATE card_comments SET body = ?, mentions = ?, edited_at = ? WHERE id = ?").run(body.body, JSON.stringify(body.mentions), nowIso(), c.id);
    commentsChanged(ctx.svc, board, c.card_id);
    return comment(ctx.svc, board.team_id, ctx.svc.db.prepare("SELECT * FROM card_comments WHERE id = ?").get(c.id));
  });
  r.delete("/teams/:team/boards/:board/cards/:card/comments/:comment", (ctx) => {
    const { me, board } = boardOf(ctx);
    const c = ctx.svc.db.prepare("SELECT * FROM card_comments WHERE id = ? AND card_id = ?").get(ctx.params.comment, cardOf(ctx.svc, board, ctx.params.card!).id) as any;
    if (!c) throw notFound("Comment not found", "comment_not_found");
    if (c.author_id !== ctx.userId && !isAdminRole(me.role)) throw forbidden("Only the author can delete a comment", "not_author");
    ctx.svc.db.prepare("DELETE FROM card_comments WHERE id = ?").run(c.id);
    commentsChanged(ctx.svc, board, c.card_id);
    return null;
  });

  // Board notifications feed.
  r.get("/teams/:team/board-notifications", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const limit = Math.min(Math.max(Number(ctx.query.get("limit")) || 30, 1), 100);
    const before = ctx.query.get("before");
    const beforeId = ctx.query.get("before_id") ?? "";
    const rows = ctx.svc.db.prepare(`SELECT * FROM board_notifications WHERE team_id = @t AND user_id = @u
      AND (@before IS NULL OR created_at < @before OR (created_at = @before AND id < @beforeId)) ORDER BY created_at DESC, id DESC LIMIT @limit`)
      .all({ t: me.team_id, u: ctx.userId, before: before || null, beforeId, limit: limit + 1 }) as any[];
    const items = rows.slice(0, limit).map((n) => {
      const a = person(ctx.svc, me.team_id, n.actor_id);
      return { id: n.id, kind: n.kind, actor: { display_name: a.display_name, avatar_url: a.avatar_url }, card_title: n.card_title, board_name: n.board_name, snippet: n.snippet, created_at: n.created_at, is_unread: !n.read_at, board_id: n.board_id, card_id: n.card_id, comment_id: n.comment_id };
    });
    return { items, has_more: rows.length > limit, unread_count: unreadCount(ctx.svc, me.team_id, ctx.userId) };
  });
  r.get("/teams/:team/board-notifications/unread_count", (ctx) => {
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    return { unread_count: unreadCount(ctx.svc, me.team_id, ctx.userId) };
  });
  r.post("/teams/:team/board-notifications/read", async (ctx) => {
    const body = await ctx.body(z.object({ ids: z.array(z.string().max(64)).max(500).optional(), card_id: z.string().max(64).optional() }));
    const me = requireMember(ctx.svc, ctx.params.team!, ctx.userId);
    const now = nowIso();
    const base = "UPDATE board_notifications SET read_at = ? WHERE team_id = ? AND user_id = ? AND read_at IS NULL";
    if (body.ids) { const s = ctx.svc.db.prepare(`${base} AND id = ?`); for (const id of body.ids) s.run(now, me.team_id, ctx.userId, id); }
    else if (body.card_id) ctx.svc.db.prepare(`${base} AND card_id = ?`).run(now, me.team_id, ctx.userId, body.card_id);
    else ctx.svc.db.prepare(base).run(now, me.team_id, ctx.userId);
    ctx.svc.hub.toUsers(me.team_id, [ctx.userId], { type: "board_notifications_changed", payload: { user_id: ctx.userId } });
    return { unread_count: unreadCount(ctx.svc, me.team_id, ctx.userId) };
  });
}

function unreadCount(svc: Service, teamId: string, userId: string) {
  return svc.db.prepare("SELECT COUNT(*) FROM board_notifications WHERE team_id = ? AND user_id = ? AND read_at IS NULL").pluck().get(teamId, userId) as number;
}
