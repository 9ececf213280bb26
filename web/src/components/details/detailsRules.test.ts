import { describe, expect, it } from 'vitest'
import { memberPermissions } from '@/components/members/channelMemberRules'
import { channelMenuRules, directRules, type ChannelFacts } from './detailsRules'
import { fadeProgress } from './headerFade'

const kinds: Record<string, Omit<ChannelFacts, 'role' | 'is_member'>> = {
  ordinary: { is_default: false, kind: 'standard' },
  default: { is_default: true, kind: 'standard' },
  announcement: { is_default: false, kind: 'announcement' },
}
const viewers: Record<string, Pick<ChannelFacts, 'role' | 'is_member'>> = {
  'channel admin': { role: 'admin', is_member: true },
  // A team admin who is a plain member of the channel: the team role does not count.
  'plain member': { role: 'member', is_member: true },
  'non-member': { role: 'member', is_member: false },
}

describe('the channel panel: who sees which action', () => {
  // actions, lifetime, edit, archive, separator, leave, delete, notifications tile, wide members tile
  const table: [string, string, string][] = [
    ['channel admin', 'ordinary', 'A L E R S V D N -'],
    ['channel admin', 'default', 'A L E R - - - N -'],
    ['channel admin', 'announcement', 'A L E R - - - N -'],
    ['plain member', 'ordinary', 'A - - - - V - N -'],
    ['plain member', 'default', '- - - - - - - N -'],
    ['plain member', 'announcement', '- - - - - - - N -'],
    ['non-member', 'ordinary', '- - - - - - - - W'],
    ['non-member', 'default', '- - - - - - - - W'],
  ]
  it.each(table)('%s in the %s channel: %s', (viewer, kind, want) => {
    const r = channelMenuRules({ ...viewers[viewer], ...kinds[kind] })
    const flags = [r.actions, r.lifetime, r.edit, r.archive, r.dangerSeparator, r.leave, r.delete, r.notifications, r.wideMembers]
    expect(flags.map((on, i) => (on ? 'ALERSVDNW'[i] : '-')).join(' ')).toBe(want)
  })
})

describe('the members panel: who may manage, choose announcers and add', () => {
  it.each([
    ['admin', 'ordinary', { manage: true, setRole: false, add: true }],
    ['admin', 'default', { manage: false, setRole: false, add: true }],
    ['admin', 'announcement', { manage: false, setRole: true, add: false }],
    ['member', 'ordinary', { manage: false, setRole: false, add: false }],
    ['member', 'announcement', { manage: false, setRole: false, add: false }],
  ] as const)('a channel %s in the %s channel', (role, kind, want) => {
    expect(memberPermissions({ role, ...kinds[kind] })).toEqual(want)
  })
})

describe('the person panel', () => {
  const bo = { id: 'bo', display_name: 'Bo', phone: '+855 12', role: 'member', is_active: true }
  it.each([
    ['the peer of a conversation', { profile: false, person: bo, conversation: 'dm-bo' }, { mayMessage: true, mayCall: true, hasConversation: true, sharedContent: true, contact: true }],
    ['a teammate without a conversation', { profile: true, person: bo, conversation: '' }, { mayMessage: true, mayCall: false, hasConversation: false, sharedContent: true, contact: true }],
    ['a deleted account', { profile: true, person: { ...bo, is_active: false }, conversation: 'dm-bo' }, { mayMessage: false, mayCall: false, hasConversation: false, sharedContent: false, contact: false }],
    ['the removed peer of a conversation', { profile: false, person: { ...bo, is_active: false }, conversation: 'dm-bo' }, { mayMessage: false, mayCall: false, hasConversation: false, sharedContent: true, contact: true }],
    ['oneself', { profile: true, person: { ...bo, id: 'me' }, conversation: '' }, { mayMessage: false, mayCall: false, hasConversation: false, sharedContent: true, contact: true }],
  ])('%s', (_n, facts, want) => {
    expect(directRules({ ...facts, userId: 'me' })).toMatchObject(want)
  })
})

describe('the header fade', () => {
  const at = (scrollTop: number, scrollHeight = 1000) => ({ scrollTop, scrollHeight, clientHeight: 400 })
  it.each([
    ['too little to scroll', at(10, 420), false, 0],
    ['before the start', at(50), false, 0],
    ['half way', at(92), false, 0.5],
    ['past the end', at(500), false, 1],
    ['a short range moves the start to 16 px before its end', at(52, 460), false, 0.5],
    ['reduced motion: off until the end', at(100), true, 0],
    ['reduced motion: on at the end', at(112), true, 1],
  ])('%s', (_n, m, reduced, want) => {
    expect(fadeProgress(m, { start: 72, end: 112 }, reduced)).toBe(want)
  })
})
