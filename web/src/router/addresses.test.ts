import { afterEach, describe, expect, it } from 'vitest'
import {
  boardCardRoute,
  boardOrigin,
  chatOrigin,
  chatPath,
  draftDirectPath,
  forgetChatOrigin,
  isChatPath,
  rememberBoardOrigin,
  rememberChatOrigin,
  targetRoute,
  threadPath,
} from './addresses'

const ID = '0f9b2c1e-3a4d-4e5f-8a9b-0c1d2e3f4a5b'

afterEach(() => {
  forgetChatOrigin()
  rememberBoardOrigin('')
})

describe('addresses', () => {
  it.each([
    [() => chatPath('c1'), '/chats/c1'],
    [() => chatPath('c1', true), '/dm/c1'],
    [() => chatPath(), '/chats'],
    [() => threadPath('r1'), '/chat/thread/r1'],
    [() => draftDirectPath('u1'), '/dm/new/u1'],
  ])('%s', (build, path) => {
    expect(build()).toBe(path)
  })

  it.each([
    ['/chats', true],
    ['/chats/abc', true],
    [`/dm/${ID}`, true],
    [`/dm/${ID.slice(1)}`, false],
    ['/dm/search', false],
    ['/chatsroom', false],
    ['/chat/thread/x', false],
  ])('isChatPath(%s) = %s', (path, expected) => {
    expect(isChatPath(path)).toBe(expected)
  })

  it.each([
    ['thread reply with channel and message', { channelId: 'c', messageId: 'm', threadRootId: 'r' }, { path: '/chat/thread/r', query: { channel: 'c', message: 'm' } }],
    ['thread reply without channel', { messageId: 'm', threadRootId: 'r' }, { path: '/chat/thread/r', query: { message: 'm' } }],
    ['channel message', { channelId: 'c', messageId: 'm' }, { path: '/chats/c', query: { message: 'm' } }],
    ['direct message', { channelId: 'c', messageId: 'm', isDirect: true }, { path: '/dm/c', query: { message: 'm' } }],
    ['reaction without message', { channelId: 'c' }, { path: '/chats/c', query: {} }],
    ['incoming call (empty target)', {}, { path: '/chats', query: {} }],
  ])('targetRoute: %s', (_name, target, route) => {
    expect(targetRoute(target)).toEqual(route)
  })

  it.each([
    ['b', null, null, { path: '/board/b' }],
    ['b', 'c', null, { path: '/board/b', query: { card: 'c' } }],
    ['b', 'c', 'k', { path: '/board/b', query: { card: 'c', comment: 'k' } }],
  ])('boardCardRoute(%s, %s, %s)', (board, card, comment, route) => {
    expect(boardCardRoute(board, card, comment)).toEqual(route)
  })

  it('falls back to the tab roots without a remembered origin', () => {
    expect([chatOrigin(false), chatOrigin(true), boardOrigin()]).toEqual(['/home', '/dm', '/board'])
    rememberChatOrigin('/inbox')
    rememberBoardOrigin('/inbox')
    expect([chatOrigin(false), chatOrigin(true), boardOrigin()]).toEqual(['/inbox', '/inbox', '/inbox'])
    forgetChatOrigin()
    rememberBoardOrigin('')
    expect([chatOrigin(true), boardOrigin()]).toEqual(['/dm', '/board'])
  })
})
