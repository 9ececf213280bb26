import { beforeEach, describe, expect, it } from 'vitest'
import { clearPrefs, getPref, setPref } from './keyValueStore'
import { PREF, preferenceKeys } from './preferenceKeys'
import { storageKeys, teamKeys } from './storageKeys'
import * as prefs from './userPrefs'

async function seed(values: Record<string, string>) {
  for (const [key, value] of Object.entries(values)) await setPref(key, value)
}

function storedKeys(): string[] {
  return Object.keys(localStorage).sort()
}

beforeEach(async () => {
  await clearPrefs()
  await prefs.loadAlignment()
  await prefs.loadLanguagePrefs()
  await prefs.loadNotificationPrefs()
})

describe('preference defaults', () => {
  it.each([
    ['nothing stored', {}, { alignment: null, target: null, locale: 'en', translation: true, transcription: true, notifications: true }],
    [
      'every value stored',
      { message_alignment: 'bubbles', preferred_language: 'km', locale: 'zh', translation_enabled: 'false', transcription_enabled: 'false', notifications_enabled: 'false' },
      { alignment: 'bubbles', target: 'km', locale: 'zh', translation: false, transcription: false, notifications: false },
    ],
    [
      'unreadable values read as defaults',
      { message_alignment: 'right', preferred_language: 'te', locale: 'fr', translation_enabled: 'no', transcription_enabled: '0', notifications_enabled: 'off' },
      { alignment: null, target: null, locale: 'en', translation: true, transcription: true, notifications: true },
    ],
  ])('%s', async (_name, stored, expected) => {
    await seed(stored)
    await prefs.loadAlignment()
    await prefs.loadLanguagePrefs()
    await prefs.loadNotificationPrefs()
    expect({
      alignment: prefs.alignment(),
      target: prefs.preferredLanguage(),
      locale: prefs.uiLocale(),
      translation: prefs.translationEnabled(),
      transcription: prefs.transcriptionEnabled(),
      notifications: prefs.notificationsEnabled(),
    }).toEqual(expected)
  })

  it('answers the table default of every key that has one', () => {
    const defaults = Object.fromEntries(preferenceKeys.filter((k) => k.defaultValue !== null).map((k) => [k.key, k.defaultValue]))
    expect(defaults).toMatchObject({
      theme: 'system',
      locale: 'en',
      notifications_enabled: 'true',
      sidebar_collapsed: 'false',
      notification_sound: 'default',
      cache_cap_bytes: '524288000',
    })
  })

  it.each([
    [null, true, true],
    [null, false, false],
    ['left', false, true],
    ['bubbles', true, false],
  ] as const)('alignment %s in wide=%s is left-aligned: %s', async (stored, wide, left) => {
    await prefs.setAlignment(stored)
    expect(prefs.isLeftAligned(wide)).toBe(left)
  })

  it('translates into the UI locale until a target is chosen', async () => {
    prefs.setUiLocale('km')
    expect(prefs.translationTarget()).toBe('km')
    await prefs.setPreferredLanguage('zh')
    expect(prefs.translationTarget()).toBe('zh')
    prefs.setUiLocale('te')
    expect(prefs.uiLocale()).toBe('km')
  })

  it('stores booleans as "true" and "false"', async () => {
    await prefs.setTranslationEnabled(false)
    await prefs.setNotificationsEnabled(true)
    expect([await getPref(PREF.translationEnabled), await getPref(PREF.notificationsEnabled)]).toEqual(['false', 'true'])
  })
})

describe('sign-out wipe', () => {
  const everyKey: Record<string, string> = {
    token: 'a.b.c',
    refreshToken: 'r',
    user: '{"id":"u1"}',
    sessionEndReason: 'removed',
    theme: 'light',
    message_alignment: 'bubbles',
    locale: 'km',
    preferred_language: 'zh',
    translation_enabled: 'false',
    transcription_enabled: 'false',
    notifications_enabled: 'false',
    notificationsBlockedPrompted: '1.1.14',
    sidebar_collapsed: 'true',
    notification_sound: 'chime',
    recent_emojis: '["👍"]',
    voice_playback_rate: '2',
    board_card_show_details: 'true',
    auto_download_mobile_data: 'true',
    cache_cap_bytes: '1000',
    downloads_index: '{}',
    halvoren_queue_v3: '[]',
    [storageKeys.currentTeam('u1')]: 't1',
    [storageKeys.workspaces('u1')]: '[]',
    ...Object.fromEntries(teamKeys('t1', 'u1').map((key) => [key, 'x'])),
  }

  it.each([
    [
      'every key set',
      everyKey,
      { locale: 'km', message_alignment: 'bubbles', notificationsBlockedPrompted: '1.1.14', notifications_enabled: 'false', preferred_language: 'zh', theme: 'light' },
    ],
    ['only session keys set', { token: 'a.b.c', user: '{}', [storageKeys.outbox('t1')]: '[]' }, { notifications_enabled: 'true', theme: 'system' }],
    ['invalid theme and locale', { theme: 'sepia', locale: 'te' }, { notifications_enabled: 'true', theme: 'system' }],
  ])('%s leaves exactly the kept keys', async (_name, stored, survivors) => {
    await seed(stored)
    await prefs.loadLanguagePrefs()
    await prefs.wipeForSignOut()
    expect(storedKeys()).toEqual(Object.keys(survivors).sort())
    for (const [key, value] of Object.entries(survivors)) expect(await getPref(key)).toBe(value)
  })

  it('turns translation and transcription back on', async () => {
    await seed({ translation_enabled: 'false', transcription_enabled: 'false' })
    await prefs.loadLanguagePrefs()
    await prefs.wipeForSignOut()
    await prefs.loadLanguagePrefs()
    expect([prefs.translationEnabled(), prefs.transcriptionEnabled()]).toEqual([true, true])
  })

  it('agrees with the key table on what survives', () => {
    const kept = preferenceKeys.filter((k) => k.signOut !== 'wiped').map((k) => k.key).sort()
    expect(kept).toEqual(['locale', 'message_alignment', 'notificationsBlockedPrompted', 'notifications_enabled', 'preferred_language', 'theme'])
  })
})

describe('team keys', () => {
  it('lists the seven per-team keys in order', () => {
    expect(teamKeys('T', 'U')).toEqual([
      'halvoren_active_channel:T:U',
      'halvoren_channels:T:U',
      'halvoren_files_channel:T:U',
      'halvoren_inbox:T:U',
      'halvoren_last_read_seq:T',
      'halvoren_queue_v3:T',
      'halvoren_unsent_plays:T:U',
    ])
  })
})
