import type { Service } from "../app/service.ts";
import { newId, isoAt } from "../core/ids.ts";
import { createTeam, createDm, type PersonSpec } from "./fixtures.ts";
import { insertMessage, type MessageBody } from "../domain/messages.ts";
import type { ChannelRow } from "../domain/channels.ts";
import { gradientPng } from "./png.ts";

export const demoPeople: PersonSpec[] = [
  { phone: "+85512000001", nickname: "Sokha", role: "owner", realName: "Sokha Chan" },
  { phone: "+85512000002", nickname: "Dara", role: "admin", realName: "Dara Keo" },
  { phone: "+85512000003", nickname: "Bopha", role: "member", realName: "Bopha Lim" },
  { phone: "+85512000004", nickname: "Vannak", role: "member", realName: "Vannak Sok" },
  { phone: "+66812000005", nickname: "Niran", role: "member", realName: "Niran Suk" },
  { phone: "+84912000006", nickname: "Linh", role: "member", realName: "Linh Tran" },
  { phone: "+15551230007", nickname: "Alex", role: "member", realName: "Alex Gray", enrolled: false },
];

const lines = [
  "Morning everyone!", "Can someone review the pull request for the sign-in screen?", "Lunch at noon?", "The build is green again.",
  "I pushed the new icons, have a look.", "Who has the keys to the meeting room?", "Deploying to staging now.", "Thanks, that fixed it!",
  "Let's move the stand-up to 10:00 tomorrow.", "Here are the notes from the client call: they like the new layout, want darker headers.",
  "Remember: **code freeze** on Friday.", "Found a bug in the upload retry, filing a card.", "See https://example.com/release-notes for the list.",
  "Anyone up for coffee?", "The demo went well 🎉", "I'll be out this afternoon.", "Can we pair on the socket reconnect later?",
  "`npm test` passes locally, CI is slow today.", "Great work on the board drag and drop!", "Reminder: fill in the survey.",
];
const replies = ["Agreed.", "On it.", "Done 👍", "Let me check.", "Looks good to me.", "Can you share a screenshot?", "Fixed in the latest build.", "+1"];
const emojis = ["👍", "❤️", "😂", "🎉", "👀", "🙏"];

/** A small deterministic random source, so every demo looks the same. */
function rng(seed: number) {
  let x = seed >>> 0;
  return () => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x / 0x100000000;
  };
}

export function seedDemo(svc: Service, messageCount = 3000) {
  const rand = rng(42);
  const pick = <T>(list: readonly T[]) => list[Math.floor(rand() * list.length)]!;
  const team = createTeam(svc, "Halvoren Demo", demoPeople, [
    { name: "general", isDefault: true, description: "Everything and nothing" },
    { name: "announcements", kind: "announcement", description: "News from the team leads" },
    { name: "design", description: "Pixels and flows" },
    { name: "engineering", description: "Builds, bugs and releases" },
    { name: "random" },
  ]);
  const ids = team.users.map((u) => u.userId);
  const owner = ids[0]!;
  const channel = (id: string) => svc.db.prepare("SELECT * FROM channels WHERE id = ?").get(id) as ChannelRow;
  const dms = [createDm(svc, team.teamId, owner, ids[1]!), createDm(svc, team.teamId, owner, ids[2]!), createDm(svc, team.teamId, ids[1]!, ids[3]!)];

  const pictures = [0, 1, 2, 3, 4, 5].map((i) =>
    svc.store.save(team.teamId, pick(ids), `photo-${i + 1}.png`, "image/png", gradientPng(320, 200, [40 * i, 90, 200 - 20 * i], [250, 180 - 15 * i, 60 + 30 * i])));
  const docs = ["budget.csv", "meeting-notes.txt", "release-plan.md"].map((name) =>
    svc.store.save(team.teamId, owner, name, name.endsWith(".csv") ? "text/csv" : name.endsWith(".md") ? "text/markdown" : "text/plain", Buffer.from(`${name}\n\nDemo content for ${name}.\n`)));

  const rooms = ["general", "general", "engineering", "engineering", "design", "random"].map((n) => team.channelIds[n]!);
  const start = Date.now() - 14 * 24 * 3600 * 1000;
  const step = (14 * 24 * 3600 * 1000 - 3600 * 1000) / messageCount;
  const react = svc.db.prepare("INSERT OR IGNORE INTO reactions (message_id, user_id, emoji, created_at) VALUES (?,?,?,?)");
  const pin = svc.db.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?");
  svc.db.transaction(() => {
    let roots: { id: string; channel: string }[] = [];
    for (let i = 0; i < messageCount; i++) {
      const at = isoAt(start + i * step);
      const sender = pick(ids.slice(0, 6));
      const r = rand();
      if (r < 0.12 && roots.length) {
        const root = roots[Math.floor(rand() * roots.length)]!;
        insertMessage(svc, { channel: channel(root.channel), senderId: sender, content: pick(replies), threadRootId: root.id, replyToId: root.id, createdAt: at });
        continue;
      }
      const inDm = r > 0.9;
      const chId = inDm ? pick(dms) : pick(rooms);
      const ch = channel(chId);
      const members = svc.db.prepare("SELECT user_id FROM channel_members WHERE channel_id = ?").pluck().all(chId) as string[];
      const from = members.includes(sender) ? sender : members[0]!;
      const body: MessageBody = {};
      let content = pick(lines);
      if (rand() < 0.03) {
        const p = pick(pictures);
        body.file = { object_id: p.id, name: p.name, size: p.size, mime_type: p.mime_type, width: 320, height: 200 };
        content = rand() < 0.5 ? "" : "Photo from today";
      } else if (rand() < 0.015) {
        const d = pick(docs);
        body.file = { object_id: d.id, name: d.name, size: d.size, mime_type: d.mime_type };
        content = "Here is the file";
      }
      const link = /https?:\/\/\S+/.exec(content)?.[0] ?? null;
      const m = insertMessage(svc, { channel: ch, senderId: from, content, body, createdAt: at, linkUrl: link });
      if (link) svc.db.prepare("UPDATE messages SET link_preview = ? WHERE id = ?").run(JSON.stringify({ status: "ready", url: link, title: "example.com", description: null, site_name: "example.com", image: null, favicon: null }), m.id);
      if (rand() < 0.15) roots.push({ id: m.id, channel: chId });
      if (roots.length > 40) roots = roots.slice(-40);
      if (rand() < 0.2) for (const u of members.slice(0, 1 + Math.floor(rand() * 3))) react.run(m.id, u, pick(emojis), at);
      if (rand() < 0.004) pin.run(at, owner, m.id);
    }
    // Everyone has read all but the last few messages of each channel.
    svc.db.prepare("UPDATE channel_members SET last_read_seq = MAX((SELECT last_seq FROM channels c WHERE c.id = channel_id) - 3, 0)").run();
  })();
  const ann = channel(team.channelIds.announcements!);
  insertMessage(svc, { channel: ann, senderId: owner, content: "Welcome to the Halvoren demo team! Pinned messages, threads and boards are all here." });

  seedBoards(svc, team.teamId, ids, pictures[0]!.id);
  const side = createTeam(svc, "Side Project", [demoPeople[0]!, { ...demoPeople[5]!, role: "admin" }], [{ name: "general", isDefault: true }]);
  const sideGeneral = channel(side.channelIds.general!);
  for (let i = 0; i < 20; i++) insertMessage(svc, { channel: sideGeneral, senderId: i % 2 ? side.users[0]!.userId : side.users[1]!.userId, content: `Side project note ${i + 1}`, createdAt: isoAt(Date.now() - (20 - i) * 3600_000) });
  return { team, side };
}

function seedBoards(svc: Service, teamId: string, ids: string[], pictureId: string) {
  const now = isoAt(Date.now());
  const boards: [string, string[], [string, number, string[]][]][] = [
    ["Product launch", ["Backlog", "Doing", "Review", "Done"], [
      ["Write release notes", 0, ["red"]], ["Record the demo video", 0, []], ["Translate the store page", 0, ["blue"]],
      ["Fix upload retry", 1, ["red"]], ["Polish the sign-in screen", 1, ["green"]], ["Board drag and drop", 2, ["purple"]],
      ["Socket reconnect back-off", 2, []], ["Dark theme", 3, ["green"]], ["Desktop notifications", 3, []], ["Tray icon", 3, []],
    ]],
    ["Office move", ["To do", "In progress", "Done"], [
      ["Book the movers", 0, ["orange"]], ["Pack the lab", 1, []], ["New Wi-Fi", 1, ["yellow"]], ["Farewell lunch", 2, ["green"]],
    ]],
  ];
  for (const [name, columns, cards] of boards) {
    const boardId = newId();
    svc.db.prepare("INSERT INTO boards (id, team_id, name, created_by, created_at, updated_at, background_preset) VALUES (?,?,?,?,?,?,?)")
      .run(boardId, teamId, name, ids[0], now, now, name === "Office move" ? "ocean" : null);
    for (const u of ids.slice(0, 6)) svc.db.prepare("INSERT INTO board_members (board_id, user_id) VALUES (?,?)").run(boardId, u);
    const labelIds: Record<string, string> = {};
    ["green", "yellow", "orange", "red", "purple", "blue"].forEach((color, i) => {
      labelIds[color] = newId();
      svc.db.prepare("INSERT INTO board_labels (id, board_id, name, color, position) VALUES (?,?,?,?,?)").run(labelIds[color], boardId, ["ready", "waiting", "soon", "urgent", "design", "docs"][i], color, i);
    });
    const colIds = columns.map((c, i) => {
      const id = newId();
      svc.db.prepare("INSERT INTO board_columns (id, board_id, name, position) VALUES (?,?,?,?)").run(id, boardId, c, i);
      return id;
    });
    cards.forEach(([title, col, labels], i) => {
      const cardId = newId();
      const attachments = i === 0 ? JSON.stringify([{ object_id: pictureId, thumb_object_id: null, name: "photo-1.png", size: 0, mime_type: "image/png", width: 320, height: 200, blur_hash: null }]) : "[]";
      svc.db.prepare("INSERT INTO board_cards (id, board_id, column_id, position, title, description, label_ids, assignee_ids, attachments, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")
        .run(cardId, boardId, colIds[col], i, title, i % 3 === 0 ? "Details to follow." : null, JSON.stringify(labels.map((l) => labelIds[l])), JSON.stringify([ids[(i % 5) + 1]]), attachments, ids[0], now, now);
      svc.db.prepare("INSERT INTO card_events (id, card_id, kind, actor_id, created_at) VALUES (?,?,?,?,?)").run(newId(), cardId, "created", ids[0], now);
      if (i % 4 === 0) svc.db.prepare("INSERT INTO card_comments (id, card_id, author_id, body, created_at) VALUES (?,?,?,?,?)").run(newId(), cardId, ids[1], "I can take this one.", now);
    });
  }
}
