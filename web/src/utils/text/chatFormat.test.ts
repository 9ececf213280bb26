import { beforeAll, describe, expect, it } from 'vitest'
import { createAppI18n } from '@/i18n'
import {
  autoDeleteLabel,
  autoDeleteShortLabel,
  callLogText,
  formatClock,
  formatDuration,
  formatSize,
  initials,
  isSystemMessage,
  isUnplayed,
  joinNames,
  mentionsViewer,
  mentionTargets,
  previewText,
  previewThumbnail,
  replySnapshot,
  sortByDisplayName,
  sortReactions,
  systemMessageText,
  type Translate,
} from './chatFormat'

const F = '```'
let t: Translate

beforeAll(() => {
  const { global } = createAppI18n()
  const translate = global.t as unknown as (key: string, named: Record<string, unknown>, plural?: number) => string
  t = (key, named = {}, plural) => (plural === undefined ? translate(key, named) : translate(key, named, plural))
})

describe('previewText', () => {
  it.each([
    ['text wins', { content: '  hi  ', voice_url: 'v' }, 'hi'],
    ['a markdown fence reads as its plain text', { content: `${F}md\n# Hi\n${F}` }, 'Hi'],
    ['code lines are joined', { content: `${F}\na\n  b\n${F}` }, 'a b'],
    ['a voice note', { content: ' ', voice_url: 'v' }, 'Voice message'],
    ['a photo album', { attachment_count: 3, file_mime_type: 'image/png' }, '3 photos'],
    ['a video album', { attachments: [{}, {}], file_mime_type: 'video/mp4' }, '2 videos'],
    ['an album of files', { attachment_count: 4, file_mime_type: 'application/pdf' }, '4 files'],
    ['a photo', { file_mime_type: 'image/jpeg', file_url: 'f' }, 'Photo'],
    ['a video', { file_mime_type: 'video/mp4', file_url: 'f' }, 'Video'],
    ['a named file', { file_url: 'f', file_name: 'report.pdf' }, 'report.pdf'],
    ['an unnamed file', { file_url: 'f', file_name: '' }, 'File'],
    ['nothing at all', {}, 'Message...'],
  ])('%s', (_name, message, expected) => {
    expect(previewText(message, t)).toBe(expected)
  })

  it.each([
    [{ file_mime_type: 'image/png', file_url: 'u', file_thumbnail_url: 'th' }, 'th'],
    [{ file_mime_type: 'image/png', file_url: 'u' }, 'u'],
    [{ file_mime_type: 'video/mp4', file_url: 'u' }, undefined],
    [{ file_mime_type: 'video/mp4', file_url: 'u', file_thumbnail_url: 'th' }, 'th'],
    [{ file_url: 'u' }, undefined],
  ])('previewThumbnail of %j', (message, expected) => {
    expect(previewThumbnail(message)).toBe(expected)
  })

  it('snapshots a quoted message', () => {
    expect(replySnapshot({ id: 'm1', content: 'x', attachments: [{}, {}] })).toEqual({
      id: 'm1', sender_name: '', content: 'x', voice_url: null, file_url: null, file_name: null,
      file_mime_type: null, file_thumbnail_url: null, attachment_count: 2,
    })
  })
})

describe('system messages', () => {
  it.each([
    [{ kind: 'member_added', event_user_name: 'Ana' }, 'Ana was added to the channel'],
    [{ kind: 'member_removed', event_user_name: '' }, 'Someone was removed from the channel'],
    [{ kind: 'member_left', event_user_name: 'Bo' }, 'Bo left the channel'],
    [{ kind: 'auto_delete_changed', event_user_name: 'Cy', content: '' }, 'Cy turned off auto-delete'],
    [{ kind: 'auto_delete_changed', event_user_name: 'Cy', content: '86400' }, 'Cy set messages to auto-delete after 1 day'],
    [{ kind: 'auto_delete_changed', event_user_name: 'Cy', content: 'soon' }, ''],
    [{ kind: 'call', call: { outcome: 'completed', duration_s: 75, caller_id: 'me' } }, 'Call · 1:15'],
    [{ kind: 'renamed' }, ''],
  ])('%j reads %j', (message, expected) => {
    expect(systemMessageText(message, t, 'me', 'en')).toBe(expected)
  })

  it.each([
    [{ kind: 'user' }, false],
    [{ kind: null }, false],
    [{ kind: 'member_left' }, true],
  ])('isSystemMessage(%j) is %s', (message, expected) => {
    expect(isSystemMessage(message)).toBe(expected)
  })
})

describe('call logs', () => {
  const outcomes: Array<[string, string, string, string, string]> = [
    // outcome, placed (audio), called (audio), placed (video), called (video)
    ['completed', 'Call · 2:05', 'Call · 2:05', 'Video call · 2:05', 'Video call · 2:05'],
    ['declined', 'Call declined', 'You declined a call', 'Video call declined', 'You declined a video call'],
    ['missed', 'No answer', 'Missed call', 'No answer', 'Missed video call'],
    ['cancelled', 'Cancelled call', 'Missed call', 'Cancelled video call', 'Missed video call'],
    ['busy', 'Line busy', 'Missed call', 'Line busy', 'Missed video call'],
    ['unavailable', 'Unavailable', 'Missed call', 'Unavailable', 'Missed video call'],
    ['failed', 'Call failed', 'Call failed', 'Video call failed', 'Video call failed'],
    ['weird', 'Call', 'Call', 'Video call', 'Video call'],
  ]
  it.each(outcomes)('%s', (outcome, placedAudio, calledAudio, placedVideo, calledVideo) => {
    const text = (kind: string, caller: string) => callLogText({ outcome, kind, caller_id: caller, duration_s: 125.9 }, 'me', t)
    expect([text('audio', 'me'), text('audio', 'peer'), text('video', 'me'), text('video', 'peer')]).toEqual([
      placedAudio,
      calledAudio,
      placedVideo,
      calledVideo,
    ])
  })

  it.each([
    [null, 'Call'],
    [{ is_group: true, state: 'ended', duration_s: 61, participant_ids: ['a'] }, 'Call · 1:01 · 1 person'],
    [{ is_group: true, state: 'ended', participant_ids: ['a', 'b', 'c'] }, 'Call · 0:00 · 3 people'],
    [{ is_group: true, state: 'live', participant_ids: ['a', 'b'] }, 'Call in progress · 2 people'],
  ])('group and missing calls: %j', (call, expected) => {
    expect(callLogText(call, 'me', t)).toBe(expected)
  })
})

describe('auto-delete labels', () => {
  it.each([
    [null, 'Off'],
    [86400, '1 day'],
    [604800, '1 week'],
    [2592000, '1 month'],
    [172800, '2 days'],
    [5400, '1.5 hours'],
  ])('long label of %s', (seconds, expected) => {
    expect(autoDeleteLabel(seconds, t, 'en')).toBe(expected)
  })

  it('uses the locale for other periods', () => {
    expect(autoDeleteLabel(172800, t, 'zh')).toBe(new Intl.NumberFormat('zh', { style: 'unit', unit: 'day', unitDisplay: 'long' }).format(2))
  })

  it.each([
    [5400, '1.5h'],
    [1209600, '2w'],
    [5184000, '2mo'],
    [259200, '3d'],
    [7200, '2h'],
  ])('short label of %s', (seconds, expected) => {
    expect(autoDeleteShortLabel(seconds, t)).toBe(expected)
  })
})

describe('formats', () => {
  it.each([
    [new Date(2026, 0, 1, 0, 5), '12:05 AM'],
    [new Date(2026, 0, 1, 12, 0), '12:00 PM'],
    [new Date(2026, 0, 1, 15, 4), '3:04 PM'],
    ['nonsense', ''],
  ])('formatClock(%s)', (ts, expected) => {
    expect(formatClock(ts)).toBe(expected)
  })

  it.each([
    [59.9, '0:59'],
    [3600, '60:00'],
    [-5, '0:00'],
    [61, '1:01'],
  ])('formatDuration(%s)', (s, expected) => {
    expect(formatDuration(s)).toBe(expected)
  })

  it.each([
    [undefined, ''],
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [5 * 1048576, '5.0 MB'],
    [3 * 1073741824, '3072.0 MB'],
  ])('formatSize(%s)', (n, expected) => {
    expect(formatSize(n)).toBe(expected)
  })

  it.each([
    ['  red  fox  cafe ', 'RF'],
    ['', '?'],
    ['   ', '?'],
    ['ana', 'A'],
    ['😀 smile', '😀S'],
    ['𝒜lice 𝔅ob', '𝒜𝔅'],
    ['👨‍👩‍👧 family', '👨‍👩‍👧F'],
    ['ស្រី ពៅ', 'ស្រីពៅ'],
    ['é\u0301clair x', 'É\u0301X'],
  ])('initials(%j) is %j', (name, expected) => {
    const result = initials(name)
    expect(result).toBe(expected)
    // No half of a surrogate pair is ever left over.
    expect(result).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/)
  })

  it('joins names by the locale', () => {
    expect(joinNames(['Ana', 'Bo', 'Cy'], 'en')).toBe('Ana, Bo, and Cy')
  })
})

describe('mentions, reactions, members', () => {
  it.each([
    [{ kind: 'user', user_id: 'me' }, true],
    [{ kind: 'user', user_id: 'you' }, false],
    [{ kind: 'everyone' }, true],
    [{ kind: 'card', user_id: 'me' }, false],
  ])('mentionTargets(%j)', (mention, expected) => {
    expect(mentionTargets(mention, 'me')).toBe(expected)
  })

  it.each([
    [[], 'me', false],
    [[{ kind: 'everyone' }], '', false],
    [[{ kind: 'card' }, { kind: 'user', user_id: 'me' }], 'me', true],
  ])('mentionsViewer(%j, %j)', (list, user, expected) => {
    expect(mentionsViewer(list, user)).toBe(expected)
  })

  it('orders reactions by count, then emoji, without touching the input', () => {
    const input = [{ emoji: '😀', count: 1 }, { emoji: '👍', count: Number.NaN }, { emoji: '🎉', count: 3 }, { emoji: '❤️', count: 1 }]
    expect(sortReactions(input).map((r) => r.emoji)).toEqual(['🎉', '❤️', '😀', '👍'])
    expect(input[0].emoji).toBe('😀')
  })

  it.each([
    [{ sender_id: 'me', played: true, played_by_others: false }, true],
    [{ sender_id: 'me', played_by_others: true }, false],
    [{ sender_id: 'you', played_by_others: true }, true],
    [{ sender_id: 'you', played: true }, false],
  ])('isUnplayed(%j)', (message, expected) => {
    expect(isUnplayed(message, 'me')).toBe(expected)
  })

  it('sorts members by display name', () => {
    expect(sortByDisplayName([{ display_name: 'bo' }, { display_name: 'Ána' }, { display_name: 'Cy' }]).map((m) => m.display_name)).toEqual(['Ána', 'bo', 'Cy'])
  })
})
