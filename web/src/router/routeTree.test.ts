import { describe, expect, it } from 'vitest'
import { P } from './routePatterns'
import {
  isMenuEntry,
  listTabOf,
  menuEntryOf,
  menuTabOf,
  routeDepth,
  routeParent,
  showsPanePlaceholder,
  tabRootOf,
  transitionDirection,
} from './routeTree'

describe('route tree', () => {
  // pattern, parent, depth, tab root, list tab, menu tab, pane placeholder, menu entry
  it.each([
    [P.login, null, 0, P.home, null, null, false, null],
    [P.home, null, 0, P.home, P.home, null, true, null],
    [P.dm, P.home, 0, P.dm, P.dm, null, true, null],
    [P.dmSearch, P.dm, 1, P.dm, P.dm, null, false, null],
    [P.dmHidden, P.dm, 1, P.dm, P.dm, null, false, null],
    [P.dmDraft, P.dm, 1, P.dm, P.dm, null, false, null],
    [P.dmChat, P.dm, 1, P.dm, P.dm, null, false, null],
    [P.inbox, P.home, 0, P.inbox, P.inbox, null, true, null],
    [P.search, P.home, 1, P.home, P.home, null, false, null],
    [P.chat, P.home, 1, P.home, null, null, false, null],
    [P.thread, P.chat, 2, P.home, null, null, false, null],
    [P.account, P.home, 0, P.account, P.account, P.account, true, null],
    [P.accountPhoto, P.account, 1, P.account, P.account, P.account, false, null],
    [P.settings, P.account, 1, P.account, P.account, P.account, false, P.settings],
    [P.members, P.account, 1, P.account, P.account, P.account, false, P.members],
    [P.memberDetails, P.members, 2, P.account, P.account, P.account, false, P.members],
    [P.devices, P.account, 1, P.account, P.account, P.account, false, P.devices],
    [P.files, P.home, 0, P.files, P.files, null, false, null],
    [P.boards, P.home, 0, P.boards, P.boards, null, true, null],
    [P.boardDetail, P.boards, 1, P.boards, P.boards, null, false, null],
    ['/no/such/route', null, 0, P.home, null, null, false, null],
  ])('%s', (pattern, parent, depth, tabRoot, listTab, menuTab, placeholder, menuEntry) => {
    expect({
      parent: routeParent(pattern),
      depth: routeDepth(pattern),
      tabRoot: tabRootOf(pattern),
      listTab: listTabOf(pattern),
      menuTab: menuTabOf(pattern),
      placeholder: showsPanePlaceholder(pattern),
      menuEntry: menuEntryOf(pattern),
    }).toEqual({ parent, depth, tabRoot, listTab, menuTab, placeholder, menuEntry })
  })

  it.each([
    [P.memberDetails, false],
    [P.members, true],
    [P.settings, true],
    [P.account, false],
  ])('%s is a menu entry: %s', (pattern, entry) => {
    expect(isMenuEntry(pattern)).toBe(entry)
  })

  it.each([
    [P.thread, P.chat, 'forward'],
    [P.chat, P.thread, 'back'],
    [P.inbox, P.home, 'none'],
    [P.dmChat, P.dmChat, 'none'],
    [P.dmChat, P.chat, 'none'],
    [P.memberDetails, P.settings, 'forward'],
    [P.home, P.boardDetail, 'back'],
  ])('from %s to %s… direction to=%s', (to, from, direction) => {
    expect(transitionDirection(to, from)).toBe(direction)
  })
})
