import { describe, expect, it } from 'vitest'
import { activityText, headerState, presenceLine, type ActivityActor } from './headerText'

// Keys and parameters come back as text, so a wrong key or a missing parameter shows.
const t = (key: string, named?: Record<string, unknown>) => (named ? `${key}${JSON.stringify(named)}` : key)

describe('presenceLine', () => {
  const now = new Date(2026, 5, 10, 0, 1)
  it.each([
    [true, '', 'presence.online'],
    [false, '', 'presence.offline'],
    [false, 'not a date', 'presence.offline'],
    [false, new Date(2026, 5, 9, 23, 59).toISOString(), 'presence.lastSeenYesterday'],
    [false, new Date(2026, 5, 10, 0, 0).toISOString(), 'presence.lastSeenToday{"time":"12:00 AM"}'],
    [false, new Date(2026, 2, 4, 9, 0).toISOString(), 'presence.lastSeenOn{"date":"March 4"}'],
    [false, new Date(2025, 2, 4, 9, 0).toISOString(), 'presence.lastSeenOn{"date":"March 4, 2025"}'],
  ])('online %s, last seen %s', (online, seen, want) => {
    expect(presenceLine(online, seen, t, 'en', now)).toBe(want)
  })
})

describe('activityText', () => {
  const a = (kind: ActivityActor['kind'], userName = 'Al'): ActivityActor => ({ kind, userName })
  it.each([
    [[], ''],
    [[a('typing')], 'chat.activityTyping{"name":"Al"}'],
    [[a('voicing')], 'chat.activityVoicing{"name":"Al"}'],
    [[a('sending')], 'chat.activitySending{"name":"Al"}'],
    [[a('typing'), a('typing', 'Bo')], 'chat.activityTypingMany{"count":2}'],
    [[a('typing'), a('voicing', 'Bo')], 'chat.activityMany{"count":2}'],
  ])('%j', (actors, want) => {
    expect(activityText(actors, t)).toBe(want)
  })
})

describe('headerState', () => {
  const base = {
    teamName: 'Team',
    channelName: 'general',
    direct: false,
    peerName: '',
    connection: 'online' as const,
    canCall: false,
    liveCall: false,
    canSetAutoDelete: false,
  }
  it.each([
    ['connecting before the name is known', { channelName: '', connection: 'connecting' }, { heading: 'Team', headingConnecting: true, statusConnecting: false }],
    ['connecting with a name', { connection: 'connecting' }, { heading: 'general', headingConnecting: false, statusConnecting: true, callsEnabled: false }],
    ['a live call shows join, no menu', { canCall: true, liveCall: true }, { showJoin: true, showCall: false, showMenu: false }],
    ['a call without a live one', { canCall: true }, { showJoin: false, showCall: true, showMenu: true }],
    ['auto-delete alone opens the menu', { canSetAutoDelete: true }, { showMenu: true, showCall: false }],
    ['direct uses the peer for the avatar', { direct: true, peerName: 'Bo' }, { avatarName: 'Bo' }],
    ['direct without a peer name falls back', { direct: true }, { avatarName: 'general' }],
  ])('%s', (_n, facts, want) => {
    expect(headerState({ ...base, ...facts } as typeof base)).toMatchObject(want)
  })
})
