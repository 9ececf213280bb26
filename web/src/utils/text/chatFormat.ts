// The display helpers every screen shares, in one place for callers.
export { formatClock, formatDuration, formatSize } from './clockFormat'
export {
  replySnapshot,
  previewText,
  previewThumbnail,
  isImageMessage,
  isVideoMessage,
  isVoiceMessage,
  type PreviewSource,
} from './messagePreview'
export {
  isSystemMessage,
  systemMessageText,
  callLogText,
  autoDeleteLabel,
  autoDeleteShortLabel,
  type CallRecord,
  type SystemMessage,
} from './systemMessages'
export {
  initials,
  joinNames,
  mentionsViewer,
  mentionTargets,
  sortReactions,
  isUnplayed,
  sortByDisplayName,
} from './peopleFormat'
export type { Translate } from './translate'
