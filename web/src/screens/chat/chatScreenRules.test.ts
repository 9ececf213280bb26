import { describe, expect, it } from 'vitest'
import {
  activationSteps,
  addressInLine,
  liveCallFor,
  routeSnapshot,
  routeStep,
  screenFlags,
  unreadMarkers,
  type ScreenFacts,
} from './chatScreenRules'

const A = '0f8fad5b-d9cb-469f-a165-70867728950e'
const B = '7c9e6679-7425-40de-944b-e07fc1f90ae7'
const M = '16fd2706-8baf-433b-82eb-8c7fada847da'

describe('unreadMarkers', () => {
  it.each([
    ['latest beyond the loaded page', 4, 9, [{ seq: 5 }, { seq: 6 }], { unreadAfterSeq: 4, unreadUpToSeq: 9 }],
    ['a newer message loaded than the unread store knows', 4, 5, [{ seq: 5 }, { seq: 7 }], { unreadAfterSeq: 4, unreadUpToSeq: 7 }],
    ['pending own messages have no seq', 2, null, [{ seq: 3 }, { seq: null }, {}], { unreadAfterSeq: 2, unreadUpToSeq: 3 }],
    ['nothing known', null, null, [], { unreadAfterSeq: null, unreadUpToSeq: null }],
  ])('%s', (_n, last, latest, messages, want) => {
    expect(unreadMarkers(last, latest, messages)).toEqual(want)
  })
})

const facts = (over: Partial<ScreenFacts>): ScreenFacts => ({
  hasActive: true, draft: false, kind: 'public', archived: false, announcement: false, canPost: true, peerRemoved: false, role: 'member', ...over,
})

describe('screenFlags', () => {
  it.each([
    ['member of a channel', {}, { direct: false, canCall: true, canSetAutoDelete: false, canBroadcast: false, banners: [] }],
    ['admin of a channel', { role: 'admin' }, { direct: false, canCall: true, canSetAutoDelete: true, canBroadcast: true, banners: [] }],
    ['archived channel', { archived: true, canPost: false, role: 'admin' }, { direct: false, canCall: false, canSetAutoDelete: true, canBroadcast: true, banners: ['channels.archivedBanner'] }],
    ['announcement without the right to post', { kind: 'announcement', announcement: true, canPost: false }, { direct: false, canCall: true, canSetAutoDelete: false, canBroadcast: false, banners: ['channels.announcementBanner'] }],
    ['announcement for an announcer', { kind: 'announcement', announcement: true, canPost: true }, { direct: false, canCall: true, canSetAutoDelete: false, canBroadcast: false, banners: [] }],
    ['direct message', { kind: 'direct', role: 'admin' }, { direct: true, canCall: true, canSetAutoDelete: true, canBroadcast: false, banners: [] }],
    ['direct message with a removed peer', { kind: 'direct', peerRemoved: true, canPost: false }, { direct: true, canCall: false, canSetAutoDelete: false, canBroadcast: false, banners: ['dm.peerRemovedBanner'] }],
    ['a draft direct message', { hasActive: false, draft: true, kind: null }, { direct: true, canCall: true, canSetAutoDelete: false, canBroadcast: false, banners: [] }],
    ['no channel at all', { hasActive: false, kind: null }, { direct: false, canCall: false, canSetAutoDelete: false, canBroadcast: false, banners: [] }],
  ])('%s', (_n, over, want) => {
    expect(screenFlags(facts(over))).toEqual(want)
  })
})

describe('liveCallFor', () => {
  const calls = [{ id: 'k1', channel_id: A }, { id: 'k2', channel_id: B }]
  it.each([
    ['the channel has a call', A, null, 'k1'],
    ['the user is in that very call', A, 'k1', null],
    ['the user is in another call', B, 'k1', 'k2'],
    ['no call in the channel', M, null, null],
    ['no channel', '', null, null],
  ])('%s', (_n, channel, own, want) => {
    expect(liveCallFor(calls, channel, own)?.id ?? null).toBe(want)
  })
})

describe('routeSnapshot', () => {
  it.each([
    ['a channel with a message', `/chats/${A}`, { channelId: A }, { message: M }, { channel: A, message: M, draftUser: '' }],
    ['a climbing channel id', '/chats/x', { channelId: '../../teams' }, { message: M }, { channel: '', message: M, draftUser: '' }],
    ['a foreign message id', `/chats/${A}`, { channelId: A }, { message: 'general' }, { channel: A, message: '', draftUser: '' }],
    ['a draft direct message', `/dm/new/${B}`, { userId: B }, {}, { channel: '', message: '', draftUser: B }],
    ['a draft with a climbing user id', '/dm/new/x', { userId: '../me' }, {}, { channel: '', message: '', draftUser: '' }],
  ])('%s', (_n, path, params, query, want) => {
    expect(routeSnapshot(path, params, query)).toEqual(want)
  })
})

describe('routeStep', () => {
  const snap = (channel: string, message = '') => ({ channel, message, draftUser: '' })
  it.each([
    ['the active channel again', snap(A), { activeId: A, known: true, member: true }, { kind: 'nothing' }],
    ['no channel, no message', snap(''), { activeId: A, known: true, member: true }, { kind: 'nothing' }],
    ['a message in the active channel', snap('', M), { activeId: A, known: true, member: true }, { kind: 'same', channel: A, message: M }],
    ['another channel the user is in', snap(B, M), { activeId: A, known: true, member: true }, { kind: 'switch', channel: B, message: M }],
    ['a channel the user cannot see', snap(B), { activeId: A, known: false, member: false }, { kind: 'unavailable' }],
    ['a channel the user left', snap(B), { activeId: A, known: true, member: false }, { kind: 'unavailable' }],
    ['a message with no channel open yet', snap('', M), { activeId: '', known: false, member: false }, { kind: 'nothing' }],
  ])('%s', (_n, target, f, want) => {
    expect(routeStep(target, f)).toEqual(want)
  })
})

describe('addressInLine', () => {
  const base = { shown: true, channelId: A, snapshotPending: false, known: true, currentPath: '/chats', channelPath: `/chats/${A}` }
  it.each([
    ['the bare chat path names the channel', {}, `/chats/${A}`],
    ['already in line', { currentPath: `/chats/${A}` }, null],
    ['a channel that became a direct message', { currentPath: `/chats/${A}`, channelPath: `/dm/${A}` }, `/dm/${A}`],
    ['a draft path gives way to the created conversation', { currentPath: `/dm/new/${B}`, channelPath: `/dm/${A}` }, `/dm/${A}`],
    ['hidden screens leave the address alone', { shown: false }, null],
    ['a route target still pending', { snapshotPending: true }, null],
    ['an unknown channel already named by the path', { known: false, currentPath: `/chats/${A}`, channelPath: '/chats' }, null],
    ['another screen\'s path', { currentPath: '/home' }, null],
  ])('%s', (_n, over, want) => {
    expect(addressInLine({ ...base, ...over })).toBe(want)
  })
})

describe('activationSteps', () => {
  const all = { signedIn: true, loaded: false, channelsReady: false, hasActive: false, membersKnown: false }
  it.each([
    ['signed out', { signedIn: false }, ['leave']],
    ['a loaded channel only refreshes', { loaded: true }, ['pinned', 'unread-markers', 'mark-read']],
    ['a cold start', {}, ['history', 'workspaces', 'config', 'channels', 'restore-active', 'await-history', 'history-again', 'roster', 'members', 'pinned', 'warm-files', 'unread-markers', 'mark-read']],
    ['lists ready and a channel open', { channelsReady: true, hasActive: true, membersKnown: true }, ['history', 'workspaces', 'config', 'await-history', 'history-again', 'roster', 'pinned', 'warm-files', 'unread-markers', 'mark-read']],
  ])('%s', (_n, over, want) => {
    expect(activationSteps({ ...all, ...over })).toEqual(want)
  })
})
