// Tables and indexes of the local cache at its current version.

export const CACHE_DATABASE = 'halvoren_cache'
export const SCHEMA_VERSION = 18

/** The first 24 message columns, as created by the first version. */
const MESSAGE_COLUMNS_V1 = `
  id TEXT PRIMARY KEY NOT NULL,
  channel_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  sender_id TEXT NOT NULL,
  sender_name TEXT,
  content TEXT,
  created_at TEXT NOT NULL,
  voice_url TEXT,
  voice_duration REAL,
  voice_waveform TEXT,
  file_url TEXT,
  file_name TEXT,
  file_size INTEGER,
  file_mime_type TEXT,
  file_thumbnail_url TEXT,
  link_url TEXT,
  link_preview TEXT,
  reply_to_id TEXT,
  reply_to TEXT,
  thread_root_id TEXT,
  reply_count INTEGER,
  last_reply_at TEXT,
  read_by TEXT,
  reactions TEXT`

/** Columns added after the first version, in the order of the upgrades that add them. */
export const ADDED_MESSAGE_COLUMNS: Array<[version: number, name: string, type: string]> = [
  [2, 'kind', 'TEXT'],
  [2, 'event_user_id', 'TEXT'],
  [2, 'event_user_name', 'TEXT'],
  [6, 'pinned_at', 'TEXT'],
  [6, 'pinned_by', 'TEXT'],
  [7, 'mentions', 'TEXT'],
  [8, 'file_width', 'INTEGER'],
  [8, 'file_height', 'INTEGER'],
  [9, 'sender_is_active', 'INTEGER'],
  [10, 'file_blur_hash', 'TEXT'],
  [11, 'sender_avatar_url', 'TEXT'],
  [13, 'attachments', 'TEXT'],
  [16, 'call', 'TEXT'],
  [17, 'expires_at', 'TEXT'],
  [18, 'played', 'INTEGER'],
  [18, 'played_by_others', 'INTEGER'],
]

const addedColumns = ADDED_MESSAGE_COLUMNS.map(([, name, type]) => `,\n  "${name}" ${type}`).join('')

export const CREATE_MESSAGES_V1 = `CREATE TABLE IF NOT EXISTS messages (${MESSAGE_COLUMNS_V1},
  cached_at INTEGER NOT NULL)`

export const CREATE_MESSAGES = `CREATE TABLE IF NOT EXISTS messages (${MESSAGE_COLUMNS_V1}${addedColumns},
  cached_at INTEGER NOT NULL)`

export const CREATE_META = 'CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY NOT NULL, value TEXT)'

export const CREATE_CHANNEL_STATE = `CREATE TABLE IF NOT EXISTS channel_state (
  channel_id TEXT PRIMARY KEY NOT NULL,
  team_id TEXT,
  oldest_seq INTEGER,
  newest_seq INTEGER,
  has_more_history INTEGER NOT NULL DEFAULT 1,
  updated_at INTEGER NOT NULL)`

export const CREATE_FILE_CACHE = `CREATE TABLE IF NOT EXISTS file_cache (
  url TEXT PRIMARY KEY NOT NULL,
  path TEXT NOT NULL,
  uri TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  mime_type TEXT NOT NULL DEFAULT '',
  size INTEGER NOT NULL DEFAULT 0,
  kind TEXT NOT NULL DEFAULT 'file',
  downloaded_at INTEGER NOT NULL,
  last_accessed_at INTEGER NOT NULL,
  message_id TEXT,
  thumbnail_url TEXT)`

export const CREATE_FOLDERS = `CREATE TABLE IF NOT EXISTS folders (
  id TEXT PRIMARY KEY NOT NULL,
  channel_id TEXT NOT NULL,
  team_id TEXT,
  name TEXT NOT NULL,
  created_at TEXT,
  updated_at TEXT,
  cached_at INTEGER NOT NULL)`

export const CREATE_MESSAGE_FOLDER = `CREATE TABLE IF NOT EXISTS message_folder (
  message_id TEXT PRIMARY KEY NOT NULL,
  channel_id TEXT NOT NULL,
  folder_id TEXT,
  updated_at INTEGER NOT NULL)`

const FILE_META_COLUMNS = `
  id TEXT PRIMARY KEY NOT NULL,
  channel_id TEXT NOT NULL,
  seq INTEGER NOT NULL,
  sender_id TEXT,
  sender_name TEXT,
  file_name TEXT,
  file_size INTEGER,
  file_mime_type TEXT,
  file_url TEXT,
  file_thumbnail_url TEXT,
  created_at TEXT`

export const CREATE_FILE_META_V5 = `CREATE TABLE IF NOT EXISTS file_meta (${FILE_META_COLUMNS},
  cached_at INTEGER NOT NULL)`

export const CREATE_FILE_META = `CREATE TABLE IF NOT EXISTS file_meta (${FILE_META_COLUMNS},
  message_id TEXT,
  position INTEGER,
  cached_at INTEGER NOT NULL)`

export const CREATE_BOARD_LIST = `CREATE TABLE IF NOT EXISTS board_list (
  team_id TEXT PRIMARY KEY NOT NULL,
  boards TEXT NOT NULL,
  cached_at INTEGER NOT NULL)`

export const CREATE_BOARD_DOC = `CREATE TABLE IF NOT EXISTS board_doc (
  id TEXT PRIMARY KEY NOT NULL,
  team_id TEXT NOT NULL,
  board TEXT NOT NULL,
  cached_at INTEGER NOT NULL)`

export const INDEX = {
  messagesChannelSeq: 'CREATE INDEX IF NOT EXISTS idx_messages_channel_seq ON messages (channel_id, seq DESC)',
  messagesChannelRootSeq:
    'CREATE INDEX IF NOT EXISTS idx_messages_channel_root_seq ON messages (channel_id, thread_root_id, seq DESC)',
  channelStateTeam: 'CREATE INDEX IF NOT EXISTS idx_channel_state_team ON channel_state (team_id)',
  fileCacheLru: 'CREATE INDEX IF NOT EXISTS idx_file_cache_lru ON file_cache (last_accessed_at ASC)',
  foldersChannel: 'CREATE INDEX IF NOT EXISTS idx_folders_channel ON folders (channel_id, name)',
  messageFolderChannel:
    'CREATE INDEX IF NOT EXISTS idx_message_folder_channel ON message_folder (channel_id, folder_id)',
  fileMetaChannelSeq: 'CREATE INDEX IF NOT EXISTS idx_file_meta_channel_seq ON file_meta (channel_id, seq DESC)',
  boardDocTeam: 'CREATE INDEX IF NOT EXISTS idx_board_doc_team ON board_doc (team_id)',
} as const

/** Everything the current version holds, as [name, statement]; the self-heal runs it when a piece is missing. */
export const FULL_CREATION: Array<[name: string, statement: string]> = [
  ['messages', CREATE_MESSAGES],
  ['meta', CREATE_META],
  ['idx_messages_channel_seq', INDEX.messagesChannelSeq],
  ['idx_messages_channel_root_seq', INDEX.messagesChannelRootSeq],
  ['channel_state', CREATE_CHANNEL_STATE],
  ['idx_channel_state_team', INDEX.channelStateTeam],
  ['file_cache', CREATE_FILE_CACHE],
  ['idx_file_cache_lru', INDEX.fileCacheLru],
  ['folders', CREATE_FOLDERS],
  ['idx_folders_channel', INDEX.foldersChannel],
  ['message_folder', CREATE_MESSAGE_FOLDER],
  ['idx_message_folder_channel', INDEX.messageFolderChannel],
  ['file_meta', CREATE_FILE_META],
  ['idx_file_meta_channel_seq', INDEX.fileMetaChannelSeq],
  ['board_list', CREATE_BOARD_LIST],
  ['board_doc', CREATE_BOARD_DOC],
  ['idx_board_doc_team', INDEX.boardDocTeam],
]

/** The message columns in the order writers name them. */
export const MESSAGE_COLUMNS = [
  'id', 'channel_id', 'seq', 'sender_id', 'sender_name', 'content', 'created_at', 'voice_url',
  'voice_duration', 'voice_waveform', 'file_url', 'file_name', 'file_size', 'file_mime_type',
  'file_thumbnail_url', 'link_url', 'link_preview', 'reply_to_id', 'reply_to', 'thread_root_id',
  'reply_count', 'last_reply_at', 'read_by', 'reactions',
  ...ADDED_MESSAGE_COLUMNS.map(([, name]) => name),
  'cached_at',
] as const
