import Database from "better-sqlite3";
import { join } from "node:path";

export type Db = Database.Database;

const schema = `
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users (
  id TEXT PRIMARY KEY, phone TEXT NOT NULL UNIQUE, real_name TEXT,
  totp_secret TEXT, totp_confirmed INTEGER NOT NULL DEFAULT 0, totp_last_step INTEGER NOT NULL DEFAULT 0,
  pending_backup_codes TEXT, backup_code_hashes TEXT NOT NULL DEFAULT '[]',
  is_active INTEGER NOT NULL DEFAULT 1, last_seen_at TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sign_in_failures (user_id TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sign_in_failures_user ON sign_in_failures(user_id, at);
CREATE TABLE IF NOT EXISTS sessions (
  id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  refresh_hash TEXT NOT NULL UNIQUE, refresh_expires_at INTEGER NOT NULL,
  platform TEXT NOT NULL, user_agent TEXT NOT NULL, created_at TEXT NOT NULL, last_seen_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_user ON sessions(user_id);
CREATE TABLE IF NOT EXISTS teams (id TEXT PRIMARY KEY, name TEXT NOT NULL, created_by TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS team_members (
  team_id TEXT NOT NULL REFERENCES teams(id) ON DELETE CASCADE, user_id TEXT NOT NULL REFERENCES users(id),
  role TEXT NOT NULL, nickname TEXT NOT NULL, avatar_key TEXT, joined_at TEXT NOT NULL, removed_at TEXT,
  PRIMARY KEY (team_id, user_id));
CREATE INDEX IF NOT EXISTS team_members_user ON team_members(user_id);
CREATE TABLE IF NOT EXISTS channels (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL REFERENCES teams(id) ON DELETE CASCADE,
  name TEXT NOT NULL, description TEXT, kind TEXT NOT NULL, created_by TEXT NOT NULL, created_at TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0, is_archived INTEGER NOT NULL DEFAULT 0, auto_delete_secs INTEGER,
  last_seq INTEGER NOT NULL DEFAULT 0, dm_key TEXT UNIQUE);
CREATE INDEX IF NOT EXISTS channels_team ON channels(team_id);
CREATE TABLE IF NOT EXISTS channel_members (
  channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE, user_id TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'member', last_read_seq INTEGER NOT NULL DEFAULT 0, notify_level TEXT NOT NULL DEFAULT 'all',
  pinned_at TEXT, pin_position INTEGER, hidden_at TEXT, joined_at TEXT NOT NULL,
  PRIMARY KEY (channel_id, user_id));
CREATE INDEX IF NOT EXISTS channel_members_user ON channel_members(user_id);
CREATE TABLE IF NOT EXISTS messages (
  id TEXT PRIMARY KEY, channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE, seq INTEGER NOT NULL,
  sender_id TEXT NOT NULL, temp_id TEXT, content TEXT NOT NULL DEFAULT '', created_at TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'user', event_user_id TEXT, thread_root_id TEXT, reply_to_id TEXT, quote INTEGER NOT NULL DEFAULT 0,
  body TEXT NOT NULL DEFAULT '{}', mentions TEXT NOT NULL DEFAULT '[]', link_url TEXT, link_preview TEXT,
  reply_count INTEGER NOT NULL DEFAULT 0, last_reply_at TEXT, pinned_at TEXT, pinned_by TEXT,
  expires_at TEXT, call_id TEXT, folder_id TEXT, has_file INTEGER NOT NULL DEFAULT 0,
  UNIQUE (channel_id, seq));
CREATE UNIQUE INDEX IF NOT EXISTS messages_dedupe ON messages(sender_id, temp_id) WHERE temp_id IS NOT NULL;
CREATE TABLE IF NOT EXISTS spent_temp_ids (sender_id TEXT NOT NULL, temp_id TEXT NOT NULL, PRIMARY KEY (sender_id, temp_id));
CREATE INDEX IF NOT EXISTS messages_thread ON messages(thread_root_id, seq) WHERE thread_root_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS messages_expiry ON messages(expires_at) WHERE expires_at IS NOT NULL;
CREATE INDEX IF NOT EXISTS messages_files ON messages(channel_id, has_file, seq) WHERE has_file = 1;
CREATE INDEX IF NOT EXISTS messages_links ON messages(channel_id, seq) WHERE link_url IS NOT NULL;
CREATE TABLE IF NOT EXISTS reactions (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, user_id TEXT NOT NULL, emoji TEXT NOT NULL,
  created_at TEXT NOT NULL, PRIMARY KEY (message_id, user_id));
CREATE TABLE IF NOT EXISTS message_reads (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, user_id TEXT NOT NULL, at TEXT NOT NULL,
  PRIMARY KEY (message_id, user_id));
CREATE TABLE IF NOT EXISTS voice_plays (
  message_id TEXT NOT NULL REFERENCES messages(id) ON DELETE CASCADE, user_id TEXT NOT NULL, at TEXT NOT NULL,
  PRIMARY KEY (message_id, user_id));
CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY, channel_id TEXT NOT NULL REFERENCES channels(id) ON DELETE CASCADE, team_id TEXT NOT NULL,
  name TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS inbox (
  cursor_id INTEGER PRIMARY KEY AUTOINCREMENT, team_id TEXT NOT NULL, user_id TEXT NOT NULL, kind TEXT NOT NULL,
  event_at TEXT NOT NULL, channel_id TEXT NOT NULL, actor_id TEXT NOT NULL, message_id TEXT NOT NULL, emoji TEXT, read_at TEXT);
CREATE INDEX IF NOT EXISTS inbox_user ON inbox(team_id, user_id, event_at);
CREATE TABLE IF NOT EXISTS objects (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, owner_id TEXT NOT NULL, name TEXT NOT NULL, mime_type TEXT NOT NULL,
  size INTEGER NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS upload_sessions (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, user_id TEXT NOT NULL, file_name TEXT NOT NULL, mime_type TEXT NOT NULL,
  total_size INTEGER NOT NULL, chunk_size INTEGER NOT NULL, total_chunks INTEGER NOT NULL, received TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL, object_id TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS calls (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, channel_id TEXT NOT NULL, kind TEXT NOT NULL, state TEXT NOT NULL,
  is_group INTEGER NOT NULL, caller_id TEXT NOT NULL, callee_id TEXT, callee_device TEXT, started_at TEXT NOT NULL,
  rang_at TEXT, answered_at TEXT, ended_at TEXT, outcome TEXT, duration_s INTEGER, message_id TEXT);
CREATE TABLE IF NOT EXISTS call_participants (
  call_id TEXT NOT NULL REFERENCES calls(id) ON DELETE CASCADE, user_id TEXT NOT NULL, device_id TEXT NOT NULL,
  joined_at TEXT NOT NULL, PRIMARY KEY (call_id, user_id));
CREATE TABLE IF NOT EXISTS boards (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL REFERENCES teams(id) ON DELETE CASCADE, name TEXT NOT NULL,
  created_by TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, background_preset TEXT,
  background_id TEXT, import_done INTEGER, import_total INTEGER);
CREATE TABLE IF NOT EXISTS board_members (
  board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE, user_id TEXT NOT NULL, starred_at TEXT,
  PRIMARY KEY (board_id, user_id));
CREATE TABLE IF NOT EXISTS board_columns (
  id TEXT PRIMARY KEY, board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE, name TEXT NOT NULL,
  position REAL NOT NULL, archived_at TEXT);
CREATE TABLE IF NOT EXISTS board_cards (
  id TEXT PRIMARY KEY, board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE, column_id TEXT NOT NULL,
  position REAL NOT NULL, title TEXT NOT NULL, description TEXT, description_mentions TEXT NOT NULL DEFAULT '[]',
  label_ids TEXT NOT NULL DEFAULT '[]', assignee_ids TEXT NOT NULL DEFAULT '[]', attachments TEXT NOT NULL DEFAULT '[]',
  source TEXT, archived_at TEXT, created_by TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS board_cards_board ON board_cards(board_id);
CREATE TABLE IF NOT EXISTS board_labels (
  id TEXT PRIMARY KEY, board_id TEXT NOT NULL REFERENCES boards(id) ON DELETE CASCADE, name TEXT NOT NULL,
  color TEXT NOT NULL, position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS card_comments (
  id TEXT PRIMARY KEY, card_id TEXT NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE, author_id TEXT NOT NULL,
  body TEXT NOT NULL, mentions TEXT NOT NULL DEFAULT '[]', attachments TEXT NOT NULL DEFAULT '[]',
  created_at TEXT NOT NULL, edited_at TEXT);
CREATE TABLE IF NOT EXISTS card_events (
  id TEXT PRIMARY KEY, card_id TEXT NOT NULL REFERENCES board_cards(id) ON DELETE CASCADE, kind TEXT NOT NULL,
  actor_id TEXT, subject_id TEXT, from_value TEXT, to_value TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS board_backgrounds (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, object_id TEXT NOT NULL, thumbnail_object_id TEXT, name TEXT NOT NULL,
  size INTEGER NOT NULL, mime_type TEXT NOT NULL, blur_hash TEXT, created_by TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS board_notifications (
  id TEXT PRIMARY KEY, team_id TEXT NOT NULL, user_id TEXT NOT NULL, kind TEXT NOT NULL, actor_id TEXT NOT NULL,
  board_id TEXT NOT NULL, card_id TEXT, comment_id TEXT, card_title TEXT NOT NULL, board_name TEXT NOT NULL,
  snippet TEXT, created_at TEXT NOT NULL, read_at TEXT);
CREATE INDEX IF NOT EXISTS board_notifications_user ON board_notifications(team_id, user_id, created_at);
`;

export function openDb(dataDir: string, file = "service.sqlite"): Db {
  const db = new Database(join(dataDir, file));
  db.pragma("journal_mode = WAL");
  db.pragma("synchronous = NORMAL");
  db.pragma("foreign_keys = ON");
  db.pragma("busy_timeout = 5000");
  db.exec(schema);
  addMissingColumns(db);
  cacheStatements(db);
  return db;
}

/** Columns added after a data directory was first made: older files get them on open. */
function addMissingColumns(db: Db) {
  const inbox = db.prepare("PRAGMA table_info(inbox)").all() as { name: string }[];
  if (!inbox.some((c) => c.name === "read_at")) db.exec("ALTER TABLE inbox ADD COLUMN read_at TEXT");
}

/**
 * Handlers prepare their SQL inline; this keeps one compiled statement per text.
 * Each hand-out resets pluck mode, so a caller that plucks never changes what the next caller gets.
 */
function cacheStatements(db: Db) {
  const prepare = db.prepare.bind(db);
  const cache = new Map<string, Database.Statement>();
  (db as { prepare: (sql: string) => Database.Statement }).prepare = (sql: string) => {
    let stmt = cache.get(sql);
    if (!stmt) {
      stmt = prepare(sql);
      cache.set(sql, stmt);
    } else if (stmt.reader) {
      stmt.pluck(false);
    }
    return stmt;
  };
}
