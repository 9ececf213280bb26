import type { Service } from "../app/service.ts";
import { newId, isoAt } from "../core/ids.ts";
import { createTeam, createDm, type PersonSpec } from "./fixtures.ts";
import { insertMessage, type MessageBody, type Mention } from "../domain/messages.ts";
import type { ChannelRow } from "../domain/channels.ts";
import { avatarPng, buildLog, documentPdf, landscapePng, spreadsheetCsv, voiceWav } from "./demoMedia.ts";
import { channelLine, mentionLine, replyLine } from "./demoText.ts";
import { officeWindows, workdayTimes } from "./demoTime.ts";

export const demoPeople: PersonSpec[] = [
  { phone: "+85512000001", nickname: "Sokha", role: "owner", realName: "Sokha Chan" },
  { phone: "+85512000002", nickname: "Dara", role: "admin", realName: "Dara Keo" },
  { phone: "+85512000003", nickname: "Bopha", role: "member", realName: "Bopha Lim" },
  { phone: "+85512000004", nickname: "Vannak", role: "member", realName: "Vannak Sok" },
  { phone: "+66812000005", nickname: "Niran", role: "member", realName: "Niran Suk" },
  { phone: "+84912000006", nickname: "Linh", role: "member", realName: "Linh Tran" },
  { phone: "+15551230007", nickname: "Alex", role: "member", realName: "Alex Gray", enrolled: false },
];

const emojis = ["👍", "❤️", "😂", "🎉", "👀", "🙏", "🔥", "✅"];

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

type Rand = () => number;
type Stored = ReturnType<Service["store"]["save"]>;

interface Room { id: string; topic: string; members: string[]; row: ChannelRow }

function sharedFiles(svc: Service, teamId: string, ids: string[], rand: Rand) {
  const palettes: { sky: [[number, number, number], [number, number, number]]; hills: [number, number, number][] }[] = [
    { sky: [[96, 150, 220], [250, 200, 150]], hills: [[70, 110, 80], [50, 90, 60], [30, 70, 45]] },
    { sky: [[40, 60, 120], [240, 140, 90]], hills: [[90, 70, 100], [60, 50, 80], [35, 30, 55]] },
    { sky: [[150, 200, 240], [230, 240, 250]], hills: [[120, 140, 160], [90, 110, 130], [60, 80, 100]] },
    { sky: [[250, 180, 120], [255, 230, 190]], hills: [[150, 100, 60], [120, 80, 50], [90, 60, 40]] },
  ];
  const sizes: [number, number][] = [[1600, 1067], [1600, 1067], [1080, 1440], [1600, 900]];
  const photos = palettes.map((p, i) => {
    const [w, h] = sizes[i]!;
    return { obj: svc.store.save(teamId, ids[(i + 1) % ids.length]!, `IMG_20${24 + (i % 2)}0${3 + i}_1${i}42${i}.png`, "image/png", landscapePng(w, h, rand, p)), width: w, height: h };
  });
  const notes = [
    "This plan covers the desktop release: sign-in, notifications, the tray and self-update.",
    "Milestones: beta to the pilot customers, two weeks of feedback, then the general release.",
    "Risks: notification behaviour differs between desktops; the updater needs signed releases.",
    "Owners: engineering for the client, design for the screens, support for the rollout notes.",
  ];
  const docs: Stored[] = [
    svc.store.save(teamId, ids[0]!, "Release plan Q3.pdf", "application/pdf", documentPdf("Release plan Q3", notes, 4)),
    svc.store.save(teamId, ids[1]!, "Client brief - Lotus Hotels.pdf", "application/pdf", documentPdf("Client brief: Lotus Hotels", notes.slice(1), 2)),
    svc.store.save(teamId, ids[2]!, "Budget 2025.csv", "text/csv", spreadsheetCsv(["Cloud hosting", "Licences", "Travel", "Hardware", "Training", "Events"], ["Jan", "Feb", "Mar", "Apr", "May", "Jun"], rand)),
  ];
  return { photos, docs };
}

function setAvatars(svc: Service, teamId: string, ids: string[]) {
  const colours: [[number, number, number], [number, number, number]][] = [
    [[245, 197, 24], [255, 120, 40]], [[60, 140, 230], [20, 60, 140]], [[220, 90, 140], [120, 40, 120]],
    [[60, 190, 150], [20, 110, 90]], [[150, 120, 230], [70, 50, 150]],
  ];
  const set = svc.db.prepare("UPDATE team_members SET avatar_key = ? WHERE team_id = ? AND user_id = ?");
  // Two people keep their initials, as in a real team.
  colours.forEach((c, i) => set.run(svc.store.save(teamId, ids[i]!, "avatar.png", "image/png", avatarPng(256, c[0], c[1])).id, teamId, ids[i]));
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
  const names = demoPeople.map((p) => p.nickname);
  const nameOf = new Map(ids.map((id, i) => [id, names[i]!]));
  const me = ids[0]!;
  const active = ids.slice(0, 6);
  const channelRow = (id: string) => svc.db.prepare("SELECT * FROM channels WHERE id = ?").get(id) as ChannelRow;
  const membersOf = svc.db.prepare("SELECT user_id FROM channel_members WHERE channel_id = ?").pluck();
  const room = (id: string, topic: string): Room => ({ id, topic, members: (membersOf.all(id) as string[]).filter((u) => active.includes(u)), row: channelRow(id) });
  const rooms = ["general", "engineering", "design", "random"].map((n) => room(team.channelIds[n]!, n));
  const dms = [[me, ids[1]!], [me, ids[2]!], [me, ids[4]!], [ids[1]!, ids[3]!]].map(([a, b]) => room(createDm(svc, team.teamId, a!, b!), "direct"));
  const weights: [Room, number][] = [[rooms[0]!, 0.24], [rooms[1]!, 0.3], [rooms[2]!, 0.14], [rooms[3]!, 0.08], ...dms.map((d): [Room, number] => [d, 0.06])];
  const pickRoom = () => {
    let r = rand();
    for (const [candidate, weight] of weights) if ((r -= weight) < 0) return candidate;
    return rooms[0]!;
  };

  setAvatars(svc, team.teamId, ids);
  const { photos, docs } = sharedFiles(svc, team.teamId, ids, rand);
  const folder = svc.db.prepare("INSERT INTO folders (id, channel_id, team_id, name, created_at, updated_at) VALUES (?,?,?,?,?,?)");
  const folders: Record<string, string[]> = {};
  for (const [channel, list] of [[rooms[2]!, ["Mock-ups", "Screenshots"]], [rooms[1]!, ["Specs", "Reports"]]] as const) {
    folders[channel.id] = list.map((name) => {
      const id = newId();
      folder.run(id, channel.id, team.teamId, name, isoAt(Date.now() - 20 * 86400_000), isoAt(Date.now() - 20 * 86400_000));
      return id;
    });
  }

  const react = svc.db.prepare("INSERT OR IGNORE INTO reactions (message_id, user_id, emoji, created_at) VALUES (?,?,?,?)");
  const pin = svc.db.prepare("UPDATE messages SET pinned_at = ?, pinned_by = ? WHERE id = ?");
  const inFolder = svc.db.prepare("UPDATE messages SET folder_id = ? WHERE id = ?");
  const inbox = svc.db.prepare("INSERT INTO inbox (team_id, user_id, kind, event_at, channel_id, actor_id, message_id, emoji) VALUES (?,?,?,?,?,?,?,?)");
  const read = svc.db.prepare("INSERT OR IGNORE INTO message_reads (message_id, user_id, at) VALUES (?,?,?)");
  const times = workdayTimes(messageCount, officeWindows(Date.now(), 21), rand);
  const roots = new Map<string, { id: string; sender: string; at: number }[]>();
  const history = new Map<string, { id: string; sender: string }[]>();

  svc.db.transaction(() => {
    for (const t of times) {
      const at = isoAt(t);
      const channel = pickRoom();
      const sender = pick(channel.members);
      const others = channel.members.filter((u) => u !== sender);
      const channelRoots = roots.get(channel.id) ?? [];
      const recentRoots = channelRoots.filter((r) => t - r.at < 2 * 86400_000);
      // A reply to a recent thread, from someone in that channel.
      if (recentRoots.length && channel.topic !== "direct" && rand() < 0.16) {
        const root = pick(recentRoots);
        const m = insertMessage(svc, { channel: channel.row, senderId: sender, content: replyLine(rand, names.slice(0, 6)), threadRootId: root.id, replyToId: root.id, createdAt: at });
        if (root.sender !== sender) inbox.run(team.teamId, root.sender, "thread_reply", at, channel.id, sender, m.id, null);
        continue;
      }
      const body: MessageBody = {};
      let content = channelLine(channel.topic, rand, names.slice(0, 6));
      let mentions: Mention[] = [];
      let mentioned: string | null = null;
      let replyTo: string | null = null;
      const roll = rand();
      if (roll < 0.07 && others.length) {
        mentioned = others.includes(me) && rand() < 0.6 ? me : pick(others);
        const line = mentionLine(nameOf.get(mentioned)!, rand, names.slice(0, 6));
        content = line.content;
        mentions = [{ kind: "user", user_id: mentioned, start_offset: 0, length: line.length }];
      } else if (roll < 0.1 && history.get(channel.id)?.length) {
        replyTo = pick(history.get(channel.id)!.slice(-8)).id;
        content = replyLine(rand, names.slice(0, 6));
      } else if (roll < 0.125 && channel.topic !== "random") {
        const photo = pick(photos);
        body.file = { object_id: photo.obj.id, name: photo.obj.name, size: photo.obj.size, mime_type: photo.obj.mime_type, width: photo.width, height: photo.height };
        content = rand() < 0.5 ? "" : pick(["Photo from today", "Here's how it looks on my screen", "From the client visit", "Whiteboard from the workshop"]);
      } else if (roll < 0.14 && (channel.topic === "engineering" || channel.topic === "design" || channel.topic === "direct")) {
        const doc = pick(docs);
        body.file = { object_id: doc.id, name: doc.name, size: doc.size, mime_type: doc.mime_type };
        content = pick(["Here is the file", "Latest version attached", "For the meeting", ""]);
      }
      const link = /https?:\/\/\S+/.exec(content)?.[0] ?? null;
      const m = insertMessage(svc, { channel: channel.row, senderId: sender, content, body, mentions, createdAt: at, linkUrl: link, replyToId: replyTo, quote: !!replyTo });
      if (mentioned) inbox.run(team.teamId, mentioned, "mention", at, channel.id, sender, m.id, null);
      if (body.file && folders[channel.id] && rand() < 0.7) inFolder.run(pick(folders[channel.id]!), m.id);
      if (channel.topic !== "direct" && rand() < 0.12) channelRoots.push({ id: m.id, sender, at: t });
      roots.set(channel.id, channelRoots.slice(-30));
      history.set(channel.id, [...(history.get(channel.id) ?? []).slice(-20), { id: m.id, sender }]);
      if (rand() < 0.18) {
        for (const u of others.slice(0, 1 + Math.floor(rand() * Math.min(4, others.length)))) {
          const emoji = pick(emojis);
          react.run(m.id, u, emoji, at);
          if (sender === me && rand() < 0.5) inbox.run(team.teamId, me, "reaction", at, channel.id, u, m.id, emoji);
        }
      }
      if (channel.topic === "direct") for (const u of others) read.run(m.id, u, at);
      if (rand() < 0.004) pin.run(at, me, m.id);
    }
    seedVoiceAndCalls(svc, team.teamId, dms, rooms[1]!, rand);
    seedViewerFiles(svc, team.teamId, rooms[2]!, rooms[1]!, photos, rand);
    // Everyone has read all but the last few messages of each channel; DMs' newest two are unread.
    svc.db.prepare("UPDATE channel_members SET last_read_seq = MAX((SELECT last_seq FROM channels c WHERE c.id = channel_id) - 3, 0)").run();
    // Reactions to the last few messages are new; the older ones were seen.
    svc.db.prepare(`UPDATE inbox SET read_at = event_at WHERE kind = 'reaction' AND message_id IN (SELECT m.id FROM messages m
      JOIN channels c ON c.id = m.channel_id WHERE m.seq <= c.last_seq - 3)`).run();
    svc.db.prepare(`DELETE FROM message_reads WHERE message_id IN (SELECT m.id FROM messages m JOIN channels c ON c.id = m.channel_id
      WHERE c.kind = 'direct' AND m.seq > c.last_seq - 2)`).run();
  })();
  const ann = channelRow(team.channelIds.announcements!);
  insertMessage(svc, { channel: ann, senderId: me, content: "Welcome to the Halvoren demo team! Pinned messages, threads and boards are all here.", createdAt: isoAt(times[0] ?? Date.now()) });
  insertMessage(svc, { channel: ann, senderId: ids[1]!, content: channelLine("announcements", rand, names), createdAt: isoAt(times[Math.floor(times.length / 2)] ?? Date.now()) });

  const cards = seedBoards(svc, team.teamId, ids, photos[0]!.obj.id);
  seedCardMention(svc, rooms[0]!, ids[3]!, cards.get("Fix upload retry")!, "Fix upload retry");
  const side = createTeam(svc, "Side Project", [demoPeople[0]!, { ...demoPeople[5]!, role: "admin" }], [{ name: "general", isDefault: true }]);
  const sideGeneral = channelRow(side.channelIds.general!);
  const sideTimes = workdayTimes(20, officeWindows(Date.now(), 7), rand);
  sideTimes.forEach((t, i) => insertMessage(svc, { channel: sideGeneral, senderId: side.users[i % 2]!.userId, content: channelLine(i % 3 ? "direct" : "general", rand, ["Sokha", "Linh"]), createdAt: isoAt(t) }));
  return { team, side };
}

/** The newest posts of design and engineering: an album from a workshop, a long review PDF and a build log. */
function seedViewerFiles(svc: Service, teamId: string, design: Room, engineering: Room, photos: { obj: Stored; width: number; height: number }[], rand: Rand) {
  const lastAt = (channel: string) => Date.parse((svc.db.prepare("SELECT MAX(created_at) FROM messages WHERE channel_id = ?").pluck().get(channel) as string | null) ?? new Date().toISOString());
  const album = photos.slice(0, 3).map((p, i) => ({
    id: newId(), position: i, object_id: p.obj.id, name: p.obj.name, size: p.obj.size, mime_type: p.obj.mime_type, width: p.width, height: p.height,
  }));
  const [sender, reviewer] = [design.members[1] ?? design.members[0]!, design.members[0]!];
  insertMessage(svc, { channel: design.row, senderId: sender, content: "Photos from the onboarding workshop: the whiteboard, the flow we sketched and the wall of sticky notes", body: { attachments: album }, createdAt: isoAt(lastAt(design.id) + 60_000) });
  const review = [
    "Scope: the sign-in flow, the channel list and the message composer on desktop and phone widths.",
    "Findings: the composer's send button sits too close to the attach button at narrow widths.",
    "Contrast: muted text on the dark surface falls just under the target ratio; raise it a step.",
    "Next steps: update the tokens, re-check the dark palette, and review again in two weeks.",
  ];
  const pdf = svc.store.save(teamId, reviewer, "Design review - onboarding.pdf", "application/pdf", documentPdf("Design review: onboarding", review, 12));
  insertMessage(svc, { channel: design.row, senderId: reviewer, content: "Review notes from Thursday, all twelve pages", body: { file: { object_id: pdf.id, name: pdf.name, size: pdf.size, mime_type: pdf.mime_type } }, createdAt: isoAt(lastAt(design.id) + 120_000) });
  const builder = engineering.members[2] ?? engineering.members[0]!;
  const log = svc.store.save(teamId, builder, "build-2291.log", "text/plain", buildLog(9000, lastAt(engineering.id), rand));
  insertMessage(svc, { channel: engineering.row, senderId: builder, content: "Full log of last night's failed build", body: { file: { object_id: log.id, name: log.name, size: log.size, mime_type: log.mime_type } }, createdAt: isoAt(lastAt(engineering.id) + 60_000) });
}

/** Three voice notes in direct conversations, and a call history: answered, missed, and a group call. */
function seedVoiceAndCalls(svc: Service, teamId: string, dms: Room[], engineering: Room, rand: Rand) {
  const lastAt = (channel: string) => Date.parse((svc.db.prepare("SELECT MAX(created_at) FROM messages WHERE channel_id = ?").pluck().get(channel) as string | null) ?? new Date().toISOString());
  dms.slice(0, 3).forEach((dm, i) => {
    const seconds = 4 + i * 3;
    const voice = voiceWav(seconds, rand);
    const obj = svc.store.save(teamId, dm.members[1]!, "voice-note.wav", "audio/wav", voice.data);
    insertMessage(svc, { channel: dm.row, senderId: dm.members[1]!, content: "", body: { voice: { object_id: obj.id, duration: seconds, waveform: voice.waveform } }, createdAt: isoAt(lastAt(dm.id) + 60_000) });
  });
  const calls: [Room, string, string | null, string, number][] = [
    [dms[0]!, "completed", dms[0]!.members[1]!, "audio", 754],
    [dms[1]!, "missed", dms[1]!.members[0]!, "video", 0],
    [engineering, "completed", null, "video", 1830],
  ];
  for (const [channel, outcome, callee, kind, duration] of calls) {
    const id = newId();
    const started = lastAt(channel.id) + 120_000;
    const caller = callee === channel.members[0] ? channel.members[1]! : channel.members[0]!;
    const answered = outcome === "completed" ? isoAt(started + 8000) : null;
    svc.db.prepare(`INSERT INTO calls (id, team_id, channel_id, kind, state, is_group, caller_id, callee_id, started_at, rang_at, answered_at, ended_at, outcome, duration_s)
      VALUES (?,?,?,?, 'ended', ?,?,?,?,?,?,?,?,?)`).run(id, teamId, channel.id, kind, callee ? 0 : 1, caller, callee, isoAt(started), callee ? isoAt(started + 1000) : null,
      answered, isoAt(started + 8000 + duration * 1000 + (answered ? 0 : 37_000)), outcome, duration);
    const m = insertMessage(svc, { channel: channel.row, senderId: caller, content: "", kind: "call", callId: id, createdAt: isoAt(started) });
    svc.db.prepare("UPDATE calls SET message_id = ? WHERE id = ?").run(m.id, id);
  }
}

/** Someone points the team at a card: the newest message of general mentions it. */
function seedCardMention(svc: Service, channel: Room, senderId: string, cardId: string, title: string) {
  const lead = "Picking this up today, reviews welcome: ";
  const last = svc.db.prepare("SELECT MAX(created_at) FROM messages WHERE channel_id = ?").pluck().get(channel.id) as string | null;
  const at = (Date.parse(last ?? "") || Date.now()) + 60_000;
  const mentions: Mention[] = [{ kind: "card", card_id: cardId, start_offset: lead.length, length: title.length + 1 }];
  insertMessage(svc, { channel: channel.row, senderId, content: `${lead}#${title}`, mentions, createdAt: isoAt(at) });
}

/** The demo boards; answers each card's id by its title. */
function seedBoards(svc: Service, teamId: string, ids: string[], pictureId: string): Map<string, string> {
  const now = isoAt(Date.now());
  const cardIds = new Map<string, string>();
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
      cardIds.set(title, cardId);
      const attachments = i === 0 ? JSON.stringify([{ object_id: pictureId, thumb_object_id: null, name: "photo-1.png", size: 0, mime_type: "image/png", width: 1600, height: 1067, blur_hash: null }]) : "[]";
      svc.db.prepare("INSERT INTO board_cards (id, board_id, column_id, position, title, description, label_ids, assignee_ids, attachments, created_by, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")
        .run(cardId, boardId, colIds[col], i, title, i % 3 === 0 ? "Details to follow." : null, JSON.stringify(labels.map((l) => labelIds[l])), JSON.stringify([ids[(i % 5) + 1]]), attachments, ids[0], now, now);
      svc.db.prepare("INSERT INTO card_events (id, card_id, kind, actor_id, created_at) VALUES (?,?,?,?,?)").run(newId(), cardId, "created", ids[0], now);
      if (i % 4 === 0) svc.db.prepare("INSERT INTO card_comments (id, card_id, author_id, body, created_at) VALUES (?,?,?,?,?)").run(newId(), cardId, ids[1], "I can take this one.", now);
    });
  }
  return cardIds;
}
