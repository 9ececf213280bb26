import { describe, expect, it } from 'vitest'
import { menuItems, type MenuContext } from './menuItems'
import type { ChatMessage } from '@/stores/chat/messageModel'

const base: ChatMessage = { id: 'm-1', channel_id: 'c1', seq: 4, sender_id: 'u-bo', content: 'hello', created_at: '2026-01-01T00:00:00Z', status: 'sent' }
const ctx: MenuContext = { isMe: false, canModerate: false, hideThreadAction: false, hideReplyAction: false, threadRootId: null, boardReady: true }
const file = { url: 'https://files.test/a.pdf', name: 'a.pdf' }

const cases: Array<{ name: string; msg?: Partial<ChatMessage> & Record<string, unknown>; ctx?: Partial<MenuContext>; items: string[] }> = [
  { name: 'someone else\'s plain message', items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board'] },
  { name: 'own message, read by one other', msg: { sender_id: 'u-me', read_by: ['u-me', 'u-bo'] }, ctx: { isMe: true }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board', 'readers', 'delete'] },
  { name: 'own message read by nobody else shows no readers', msg: { sender_id: 'u-me', read_by: ['u-me'] }, ctx: { isMe: true }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board', 'delete'] },
  { name: 'someone else\'s message never shows readers', msg: { read_by: ['u-me', 'u-cy'] }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board'] },
  { name: 'a moderator may delete others', ctx: { canModerate: true }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board', 'delete'] },
  { name: 'with replies and reactions, pinned', msg: { reply_count: 2, reactions: [{ emoji: '👍', count: 1, reacted: false, users: [] }], pinned_at: '2026-01-01T01:00:00Z' }, items: ['react', 'view-reactions', 'reply', 'open-thread:chat.viewThread', 'copy', 'pin:chat.unpin', 'add-to-board'] },
  { name: 'direct message: no thread action', ctx: { hideThreadAction: true }, items: ['react', 'reply', 'copy', 'pin:chat.pin', 'add-to-board'] },
  { name: 'announcement channel: no reply action', ctx: { hideReplyAction: true }, items: ['react', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin', 'add-to-board'] },
  { name: 'thread the user cannot reply to: neither', ctx: { hideReplyAction: true, hideThreadAction: true, threadRootId: 'r-1' }, items: ['react', 'copy', 'pin:chat.pin', 'add-to-board'] },
  { name: 'reply inside its own thread: reply, no pin', msg: { thread_root_id: 'r-1' }, ctx: { hideThreadAction: true, threadRootId: 'r-1' }, items: ['react', 'reply', 'copy', 'add-to-board'] },
  { name: 'reply of another thread: no reply, no pin', msg: { thread_root_id: 'r-2' }, ctx: { threadRootId: 'r-1' }, items: ['react', 'open-thread:chat.replyInThread', 'copy', 'add-to-board'] },
  { name: 'pending own text that never reached the service: copy and delete only', msg: { id: 'local-1-abc', seq: undefined, status: 'pending', sender_id: 'u-me' }, ctx: { isMe: true }, items: ['copy', 'delete'] },
  { name: 'failed own text: copy and delete only', msg: { id: 'local-2-abc', seq: undefined, status: 'failed', sender_id: 'u-me' }, ctx: { isMe: true }, items: ['copy', 'delete'] },
  { name: 'pending file without text: delete only', msg: { id: 'local-3-abc', status: 'pending', content: '', file_url: 'blob:x', sender_id: 'u-me' }, ctx: { isMe: true }, items: ['delete'] },
  { name: 'one attachment', msg: { content: '', attachments: [file] }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'download', 'pin:chat.pin', 'add-to-board'] },
  { name: 'several attachments open the file list', msg: { content: '', attachments: [file, file] }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'download+', 'pin:chat.pin', 'add-to-board'] },
  { name: 'a single file_url counts as one', msg: { content: '', file_url: 'https://files.test/b.png' }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'download', 'pin:chat.pin', 'add-to-board'] },
  { name: 'no board flow: no add-to-board', ctx: { boardReady: false }, items: ['react', 'reply', 'open-thread:chat.replyInThread', 'copy', 'pin:chat.pin'] },
]

const shown = (id: string, label: string, several?: boolean) =>
  id === 'open-thread' || id === 'pin' ? `${id}:${label}` : several ? `${id}+` : id

describe('message menu items', () => {
  it.each(cases)('$name', ({ msg, ctx: over, items }) => {
    const result = menuItems({ ...base, ...msg } as ChatMessage, { ...ctx, ...over })
    expect(result.map((i) => shown(i.id, i.label, i.several))).toEqual(items)
  })

  it('the reaction row is followed by a divider and delete is set apart in danger colour', () => {
    const result = menuItems(base, { ...ctx, isMe: true })
    expect(result[0]).toMatchObject({ id: 'react', dividerAfter: true })
    expect(result.at(-1)).toMatchObject({ id: 'delete', dividerBefore: true, danger: true })
  })
})
