import { describe, expect, it } from 'vitest'
import { createAppI18n } from '@/i18n'
import type { Translate } from '@/utils/text/translate'
import {
  messageNotificationBody,
  messageNotificationTitle,
  messageTarget,
  reactionNotificationBody,
  reactionNotificationTitle,
  reactionTarget,
} from './notificationTexts'
import type { MessageNotice, ReactionNotice } from './notificationTypes'

const i18n = createAppI18n()
const t: Translate = (key, named, plural) => (plural === undefined ? i18n.global.t(key, named ?? {}) : i18n.global.t(key, named ?? {}, plural))

function notice(fields: Partial<MessageNotice> & { content?: string }): MessageNotice {
  const { content = 'Lunch at noon?', ...rest } = fields
  return { channelId: 'c1', channelName: 'general', senderName: 'Dara', message: { id: 'm1', content }, threadRootId: '', isMention: false, ...rest }
}

describe('message notification texts', () => {
  it.each([
    ['current team, plain', notice({}), 'general', 'Dara: Lunch at noon?'],
    ['current team, mention wins over thread', notice({ isMention: true, threadRootId: 'r1' }), 'general', 'Dara mentioned you: Lunch at noon?'],
    ['current team, thread reply', notice({ threadRootId: 'r1' }), 'general', 'Dara replied: Lunch at noon?'],
    ['no sender name: the preview alone', notice({ senderName: '  ' }), 'general', 'Lunch at noon?'],
    ['blank channel name', notice({ channelName: '   ' }), 'New message', 'Dara: Lunch at noon?'],
    ['channel name trimmed', notice({ channelName: '  design ' }), 'design', 'Dara: Lunch at noon?'],
    ['other team', notice({ teamId: 't2', workspaceName: ' Field Ops ', isDirect: false }), 'general (Field Ops)', 'Dara: Lunch at noon?'],
    ['other team, blank channel', notice({ teamId: 't2', workspaceName: 'Field Ops', channelName: '' }), 'New message (Field Ops)', 'Dara: Lunch at noon?'],
    ['other team without a name: as the current team', notice({ teamId: 't2', workspaceName: ' ' }), 'general', 'Dara: Lunch at noon?'],
    ['other team DM: the channel name is the sender', notice({ teamId: 't2', workspaceName: 'Field Ops', isDirect: true, channelName: 'Dara' }), 'Dara (Field Ops)', 'Dara: Lunch at noon?'],
    ['code is flattened in the preview', notice({ content: 'see `npm ci`' }), 'general', 'Dara: see npm ci'],
    ['a picture without text', notice({ content: '', message: { id: 'm1', content: '', file_url: 'https://x/a.png', file_mime_type: 'image/png' } }), 'general', 'Dara: Photo'],
  ])('%s', (_name, input, title, body) => {
    expect([messageNotificationTitle(input, t), messageNotificationBody(input, t)]).toEqual([title, body])
  })

  it.each([
    ['current team', notice({}), { channelId: 'c1', messageId: 'm1' }],
    ['current team thread reply', notice({ threadRootId: 'r1' }), { channelId: 'c1', messageId: 'm1', threadRootId: 'r1' }],
    ['other team DM', notice({ teamId: 't2', isDirect: true }), { teamId: 't2', isDirect: true, channelId: 'c1', messageId: 'm1' }],
    ['other team channel thread', notice({ teamId: 't2', threadRootId: 'r1' }), { teamId: 't2', isDirect: false, channelId: 'c1', messageId: 'm1', threadRootId: 'r1' }],
  ])('target: %s', (_name, input, target) => {
    expect(messageTarget(input)).toStrictEqual(target)
  })
})

describe('reaction notification texts', () => {
  const base: ReactionNotice = { channelId: 'c1', messageId: 'm1', channelName: 'general', actorName: 'Sokha', emoji: '👍', message: { content: 'Ship it' } }
  it.each([
    ['with the cached message', base, 'general', 'Sokha reacted 👍 to your message: Ship it'],
    ['without the message', { ...base, message: null }, 'general', 'Sokha reacted 👍 to your message'],
    ['blank actor and channel', { ...base, actorName: ' ', channelName: '' }, 'New reaction', 'Someone reacted 👍 to your message: Ship it'],
  ])('%s', (_name, input, title, body) => {
    expect([reactionNotificationTitle(input, t), reactionNotificationBody(input, t)]).toEqual([title, body])
  })

  it('leaves out the thread root unless the message is a reply', () => {
    expect(reactionTarget(base)).toStrictEqual({ channelId: 'c1', messageId: 'm1' })
    expect(reactionTarget({ ...base, threadRootId: 'r9' })).toStrictEqual({ channelId: 'c1', messageId: 'm1', threadRootId: 'r9' })
  })
})
