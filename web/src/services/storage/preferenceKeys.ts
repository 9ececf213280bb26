// Every fixed preference key, with its default and what the sign-out wipe does with it.
// "kept": always written back; "kept-when-set": written back only when it had a value; "wiped": gone.

export type SignOutFate = 'kept' | 'kept-when-set' | 'wiped'

export interface PreferenceKey {
  key: string
  defaultValue: string | null
  signOut: SignOutFate
}

export const PREF = {
  token: 'token',
  refreshToken: 'refreshToken',
  user: 'user',
  sessionEndReason: 'sessionEndReason',
  theme: 'theme',
  messageAlignment: 'message_alignment',
  locale: 'locale',
  preferredLanguage: 'preferred_language',
  translationEnabled: 'translation_enabled',
  transcriptionEnabled: 'transcription_enabled',
  notificationsEnabled: 'notifications_enabled',
  notificationsBlockedPrompted: 'notificationsBlockedPrompted',
  sidebarCollapsed: 'sidebar_collapsed',
  notificationSound: 'notification_sound',
  recentEmojis: 'recent_emojis',
  voicePlaybackRate: 'voice_playback_rate',
  boardCardShowDetails: 'board_card_show_details',
  autoDownloadMobileData: 'auto_download_mobile_data',
  cacheCapBytes: 'cache_cap_bytes',
  downloadsIndex: 'downloads_index',
  legacyOutbox: 'halvoren_queue_v3',
} as const

export const preferenceKeys: readonly PreferenceKey[] = [
  { key: PREF.token, defaultValue: null, signOut: 'wiped' },
  { key: PREF.refreshToken, defaultValue: null, signOut: 'wiped' },
  { key: PREF.user, defaultValue: null, signOut: 'wiped' },
  { key: PREF.sessionEndReason, defaultValue: null, signOut: 'wiped' },
  { key: PREF.theme, defaultValue: 'system', signOut: 'kept' },
  { key: PREF.messageAlignment, defaultValue: null, signOut: 'kept-when-set' },
  { key: PREF.locale, defaultValue: 'en', signOut: 'kept-when-set' },
  { key: PREF.preferredLanguage, defaultValue: null, signOut: 'kept-when-set' },
  { key: PREF.translationEnabled, defaultValue: 'true', signOut: 'wiped' },
  { key: PREF.transcriptionEnabled, defaultValue: 'true', signOut: 'wiped' },
  { key: PREF.notificationsEnabled, defaultValue: 'true', signOut: 'kept' },
  { key: PREF.notificationsBlockedPrompted, defaultValue: null, signOut: 'kept-when-set' },
  { key: PREF.sidebarCollapsed, defaultValue: 'false', signOut: 'wiped' },
  { key: PREF.notificationSound, defaultValue: 'default', signOut: 'wiped' },
  { key: PREF.recentEmojis, defaultValue: '[]', signOut: 'wiped' },
  { key: PREF.voicePlaybackRate, defaultValue: '1', signOut: 'wiped' },
  { key: PREF.boardCardShowDetails, defaultValue: 'false', signOut: 'wiped' },
  { key: PREF.autoDownloadMobileData, defaultValue: 'false', signOut: 'wiped' },
  { key: PREF.cacheCapBytes, defaultValue: '524288000', signOut: 'wiped' },
  { key: PREF.downloadsIndex, defaultValue: null, signOut: 'wiped' },
  { key: PREF.legacyOutbox, defaultValue: null, signOut: 'wiped' },
]

/** Switches that read as on unless stored as "false". */
export function readOnSwitch(stored: string | null): boolean {
  return stored !== 'false'
}

/** Switches that read as off unless stored as "true". */
export function readOffSwitch(stored: string | null): boolean {
  return stored === 'true'
}
