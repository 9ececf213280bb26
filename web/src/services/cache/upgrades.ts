// The steps that bring an older cache database to the current version, one per version.
import type { UpgradeStep } from './sqliteDriver'
import {
  ADDED_MESSAGE_COLUMNS,
  CREATE_BOARD_DOC,
  CREATE_BOARD_LIST,
  CREATE_CHANNEL_STATE,
  CREATE_FILE_CACHE,
  CREATE_FILE_META_V5,
  CREATE_FOLDERS,
  CREATE_MESSAGE_FOLDER,
  CREATE_MESSAGES_V1,
  CREATE_META,
  INDEX,
} from './schema'

function addMessageColumns(version: number): string[] {
  return ADDED_MESSAGE_COLUMNS.filter(([v]) => v === version).map(
    ([, name, type]) => `ALTER TABLE messages ADD COLUMN "${name}" ${type}`,
  )
}

export const CACHE_UPGRADES: UpgradeStep[] = [
  {
    toVersion: 1,
    statements: [
      CREATE_MESSAGES_V1,
      CREATE_META,
      INDEX.messagesChannelSeq,
      INDEX.messagesChannelRootSeq,
      CREATE_CHANNEL_STATE,
      INDEX.channelStateTeam,
    ],
  },
  { toVersion: 2, statements: addMessageColumns(2) },
  { toVersion: 3, statements: [CREATE_FILE_CACHE, INDEX.fileCacheLru] },
  {
    toVersion: 4,
    statements: [CREATE_FOLDERS, INDEX.foldersChannel, CREATE_MESSAGE_FOLDER, INDEX.messageFolderChannel],
  },
  { toVersion: 5, statements: [CREATE_FILE_META_V5, INDEX.fileMetaChannelSeq] },
  { toVersion: 6, statements: addMessageColumns(6) },
  { toVersion: 7, statements: addMessageColumns(7) },
  { toVersion: 8, statements: addMessageColumns(8) },
  { toVersion: 9, statements: addMessageColumns(9) },
  { toVersion: 10, statements: addMessageColumns(10) },
  { toVersion: 11, statements: addMessageColumns(11) },
  {
    toVersion: 12,
    statements: ['DROP INDEX IF EXISTS idx_messages_channel_root', INDEX.messagesChannelRootSeq],
  },
  {
    toVersion: 13,
    statements: [
      ...addMessageColumns(13),
      'ALTER TABLE file_meta ADD COLUMN message_id TEXT',
      'ALTER TABLE file_meta ADD COLUMN position INTEGER',
    ],
  },
  { toVersion: 14, statements: [INDEX.channelStateTeam] },
  { toVersion: 15, statements: [CREATE_BOARD_LIST, CREATE_BOARD_DOC, INDEX.boardDocTeam] },
  { toVersion: 16, statements: addMessageColumns(16) },
  { toVersion: 17, statements: addMessageColumns(17) },
  { toVersion: 18, statements: addMessageColumns(18) },
]
