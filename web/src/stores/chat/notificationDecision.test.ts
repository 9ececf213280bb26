import { describe, expect, it } from 'vitest'
import type { ChatMessage } from './messageModel'
import { decideMessage, NotifiedIds, ReactionThrottle, reactionWorthNotice, type MessageFacts } from './notificationDecision'

const ME = 'me'
const other: ChatMessage = { id: 'm1', seq: 5, sender_id: 'bo', content: 'hi' }
const own: ChatMessage = { ...other, sender_id: ME }
const reply: ChatMessage = { ...other, thread_root_id: 'root-1' }
const system: ChatMessage = { ...other, kind: 'member_added' }
const mention: ChatMessage = { ...other, mentions: [{ kind: 'user', user_id: ME, start_offset: 0, length: 3 }] }
const everyone: ChatMessage = { ...other, mentions: [{ kind: 'everyone', start_offset: 0, length: 9 }] }
const card: ChatMessage = { ...other, mentions: [{ kind: 'card', card_id: 'k', start_offset: 0, length: 3 }] }

const base: MessageFacts = {
  message: other,
  userId: ME,
  engaged: true,
  foreground: true,
  viewingChannel: true,
  viewingThreadId: '',
  caughtUp: true,
  notifyLevel: 'all',
  notificationsEnabled: true,
}
const away = { engaged: false, foreground: false }
const read = { markRead: true, show: null }
const nothing = { markRead: false, show: null }
const desktop = { markRead: false, show: 'desktop' }
const banner = { markRead: false, show: 'banner' }

describe('what an incoming message does', () => {
  it.each<[string, Partial<MessageFacts>, object]>([
    ['own message: marks read, nothing shown', { message: own, ...away }, read],
    ['other, engaged in the viewed channel: read, no banner', {}, read],
    ['other, viewed channel but window unfocused: desktop notification', away, desktop],
    ['other, visible and focused but idle: banner, not read', { engaged: false }, banner],
    ['other, engaged in another channel: banner', { viewingChannel: false }, banner],
    ['reply in the viewed thread, foreground: nothing more', { message: reply, viewingThreadId: 'root-1' }, read],
    ['reply in the viewed thread, background: desktop', { message: reply, viewingThreadId: 'root-1', ...away }, desktop],
    ['reply in another thread, engaged in the channel: read and banner', { message: reply }, { markRead: true, show: 'banner' }],
    ['reply in the open thread, chat screen hidden, nothing else unread: read there', { message: reply, viewingChannel: false, viewingThreadId: 'root-1' }, read],
    ['reply in the open thread, older channel messages unread: not read, no banner', { message: reply, viewingChannel: false, viewingThreadId: 'root-1', caughtUp: false }, nothing],
    ['reply in the open thread, chat screen hidden, window in the background: desktop', { message: reply, viewingChannel: false, viewingThreadId: 'root-1', ...away }, desktop],
    ['reply in the open thread while idle: not read, no banner', { message: reply, viewingChannel: false, viewingThreadId: 'root-1', engaged: false }, nothing],
    ['reply in another thread of the channel while a thread is open: banner', { message: reply, viewingChannel: false, viewingThreadId: 'root-2' }, banner],
    ['channel message while a thread of the channel is open: banner', { viewingChannel: false, viewingThreadId: 'root-1' }, banner],
    ['own thread reply: read only', { message: { ...reply, sender_id: ME }, ...away }, read],
    ['system message in the background: nothing', { message: system, ...away }, nothing],
    ['system message under the user’s name (a member the user removed): not own, not read', { message: { ...system, sender_id: ME }, ...away }, nothing],
    ['system message under the user’s name in another channel while engaged: not read', { message: { ...system, sender_id: ME }, viewingChannel: false }, nothing],
    ['system message in the viewed channel while engaged: read like anything seen there', { message: { ...system, sender_id: ME } }, read],
    ['level none: nothing', { notifyLevel: 'none', ...away }, nothing],
    ['level mentions without a mention: nothing', { notifyLevel: 'mentions', ...away }, nothing],
    ['level mentions with a mention of the user', { notifyLevel: 'mentions', message: mention, ...away }, desktop],
    ['level mentions with everyone', { notifyLevel: 'mentions', message: everyone, ...away }, desktop],
    ['level mentions with a card only: nothing', { notifyLevel: 'mentions', message: card, ...away }, nothing],
    ['notifications off: nothing', { notificationsEnabled: false, ...away }, nothing],
    ['no level given means all', { notifyLevel: undefined, ...away }, desktop],
  ])('%s', (_name, facts, outcome) => {
    expect(decideMessage({ ...base, ...facts })).toEqual(outcome)
  })
})

describe('the memory of notified messages', () => {
  it('a message is considered once', () => {
    const ids = new NotifiedIds()
    expect([ids.remember('a'), ids.remember('a'), ids.remember('b')]).toEqual([true, false, true])
  })

  it('past the limit the oldest leave first; recent ones are never forgotten all at once', () => {
    const ids = new NotifiedIds(500)
    for (let i = 0; i < 501; i++) ids.remember(`m${i}`)
    expect(ids.remember('m500')).toBe(false)
    expect(ids.remember('m499')).toBe(false)
    expect(ids.remember('m0')).toBe(true)
  })

  it('a reaction by the same person on the same message notifies once in five minutes', () => {
    const throttle = new ReactionThrottle()
    const t0 = 1_000_000
    expect([
      throttle.allow('m1', 'bo', t0),
      throttle.allow('m1', 'bo', t0 + 60_000),
      throttle.allow('m1', 'cy', t0 + 60_000),
      throttle.allow('m2', 'bo', t0 + 60_000),
      throttle.allow('m1', 'bo', t0 + 300_001),
    ]).toEqual([true, false, true, true, true])
  })
})

describe('whether a reaction is worth a notice', () => {
  const facts = {
    actorId: 'bo',
    actorEmoji: '👍',
    userId: ME,
    authorId: ME,
    foreground: false,
    channelKind: 'public',
    notifyLevel: 'all',
    notificationsEnabled: true,
  }
  it.each<[string, object, boolean]>([
    ['another person reacts to my message in the background', {}, true],
    ['the window is in the foreground', { foreground: true }, false],
    ['a reaction taken back (no emoji)', { actorEmoji: undefined }, false],
    ['my own reaction', { actorId: ME }, false],
    ['someone else’s message', { authorId: 'cy' }, false],
    ['an announcement channel', { channelKind: 'announcement' }, false],
    ['a channel notifying mentions only', { notifyLevel: 'mentions' }, false],
    ['notifications off', { notificationsEnabled: false }, false],
  ])('%s', (_name, change, worth) => {
    expect(reactionWorthNotice({ ...facts, ...change })).toBe(worth)
  })
})
