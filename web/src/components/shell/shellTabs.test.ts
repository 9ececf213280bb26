import { describe, expect, it } from 'vitest'
import { P } from '@/router/routePatterns'
import { activeRailItem, isEditable, isSidebarShortcut, nextListTab, paneBacksOntoMenu, railNavigates, sidebarTab } from './shellTabs'
import { badgeText, nameInitial } from './badgeText'

describe('shell tabs', () => {
  it.each([
    // pattern, previous list tab, list tab, sidebar tab, active rail item
    [P.home, P.dm, P.home, P.home, P.home],
    [P.inbox, P.home, P.inbox, P.inbox, P.inbox],
    [P.chat, P.inbox, P.inbox, P.inbox, P.inbox],
    [P.thread, P.dm, P.dm, P.dm, P.dm],
    [P.dmChat, P.home, P.dm, P.dm, P.dm],
    [P.files, P.dm, P.dm, P.dm, P.files],
    [P.settings, P.inbox, P.inbox, P.account, P.account],
    [P.memberDetails, P.home, P.home, P.account, P.account],
    [P.boardDetail, P.home, P.boards, P.boards, P.boards],
  ])('%s after %s', (pattern, previous, list, side, active) => {
    const tab = nextListTab(pattern, previous)
    expect([tab, sidebarTab(pattern, tab), activeRailItem(pattern, tab)]).toEqual([list, side, active])
  })

  it.each([
    ['the current route', '/inbox', '/inbox', P.inbox, P.inbox, false],
    ['the menu tab of a settings screen', '/account', '/settings', P.settings, P.home, false],
    ['the list tab while a chat is open', '/home', '/chats/c', P.chat, P.home, false],
    ['the list tab while a thread is open', '/dm', '/chat/thread/r', P.thread, P.dm, false],
    ['another tab while a chat is open', '/inbox', '/chats/c', P.chat, P.home, true],
    ['the list tab from files', '/home', '/files', P.files, P.home, true],
    ['You from home', '/account', '/home', P.home, P.home, true],
  ])('rail click: %s', (_name, path, current, pattern, listTab, navigates) => {
    expect(railNavigates(path, current, pattern, listTab)).toBe(navigates)
  })

  it.each([
    [P.settings, true],
    [P.members, true],
    [P.devices, true],
    [P.memberDetails, false],
    [P.home, false],
  ])('pane backs onto the menu on %s: %s', (pattern, expected) => {
    expect(paneBacksOntoMenu(pattern)).toBe(expected)
  })

  it.each([
    [{ key: 'b', ctrlKey: true, metaKey: false, altKey: false }, true],
    [{ key: 'B', ctrlKey: false, metaKey: true, altKey: false }, true],
    [{ key: 'b', ctrlKey: true, metaKey: false, altKey: true }, false],
    [{ key: 'b', ctrlKey: false, metaKey: false, altKey: false }, false],
    [{ key: 'n', ctrlKey: true, metaKey: false, altKey: false }, false],
  ])('shortcut %o: %s', (event, expected) => {
    expect(isSidebarShortcut(event)).toBe(expected)
  })

  it('knows editable targets', () => {
    const editable = document.createElement('div')
    editable.contentEditable = 'true'
    Object.defineProperty(editable, 'isContentEditable', { value: true })
    const targets = [document.createElement('input'), document.createElement('textarea'), editable, document.createElement('button'), null]
    expect(targets.map(isEditable)).toEqual([true, true, true, false, false])
  })

  it.each([
    [1, '1'],
    [99, '99'],
    [100, '99+'],
  ])('badge text %s', (count, text) => expect(badgeText(count)).toBe(text))

  it.each([
    ['  ops team', 'O'],
    ['', '?'],
    ['   ', '?'],
    ['ériu', 'É'],
    ['😀 fun', '😀'],
  ])('initial of %j', (name, initial) => expect(nameInitial(name)).toBe(initial))
})
