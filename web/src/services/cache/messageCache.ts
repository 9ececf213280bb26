// The cache's message operations in one place for callers; each answers its default on failure.
export {
  openCache,
  reopenCache,
  closeCache,
  isCacheEnabled,
  isCacheDisabled,
  wasWipedForIdentity,
  setCacheTeam,
} from './cacheLifecycle'
export { loadNewestPage, loadOlderPage, loadChannelState, type NewestPage } from './messageReads'
export {
  upsertMessages,
  replaceSeqRange,
  updateChannelState,
  renameSender,
  markSenderInactive,
  markPlayedFlag,
  setSenderAvatar,
  type ChannelStateFields,
} from './messageWrites'
export { queueUpsert } from './upsertBuffer'
export { deleteCachedMessage, expireCachedMessages, forgetChannel, wipeAll, wipeTeam } from './cacheWipes'
export type { CachedMessage } from './messageRows'
export type { ChannelState } from './channelState'
