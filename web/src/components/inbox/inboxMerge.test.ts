import { describe, expect, it } from 'vitest'
import type { BoardNotification, InboxItem } from '@/stores/feedRecords'
import { cutOff, feedToPage, inboxEntries, inboxErrors, shownFeeds, type FeedState, type InboxFeeds } from './inboxMerge'

const at = (minute: number) => new Date(Date.UTC(2026, 0, 1, 12, minute)).toISOString()
const chat = (id: string, minute: number) => ({ cursor_id: id, event_at: at(minute), is_unread: true }) as unknown as InboxItem
const board = (id: string, minute: number) => ({ id, created_at: at(minute), is_unread: true }) as unknown as BoardNotification
function feed<T>(items: T[], hasMore: boolean, error = ''): FeedState<T> {
  return { items, hasMore, loadingMore: false, loaded: true, error }
}

describe('inbox merge', () => {
  it.each([
    [false, 'all', ['chat', 'board']],
    [false, 'mention', ['chat']],
    [true, 'mention', ['board']],
    [true, 'all', ['board']],
  ] as const)('boards %s, filter %s shows %j', (boards, filter, shown) => {
    expect(shownFeeds(boards, filter)).toEqual(shown)
  })

  const cases: Array<[string, InboxFeeds, string[], number, 'chat' | 'board' | null]> = [
    [
      'a board item newer than every chat item shows first',
      { chat: feed([chat('3', 30), chat('2', 20)], false), board: feed([board('b', 40)], false) },
      ['board:b', 'chat:3', 'chat:2'],
      -Infinity,
      null,
    ],
    [
      'a board item older than the last chat item waits while chat has more',
      { chat: feed([chat('3', 30), chat('2', 20)], true), board: feed([board('b', 10)], false) },
      ['chat:3', 'chat:2'],
      Date.parse(at(20)),
      'chat',
    ],
    [
      'the later of two oldest items is the cut-off and pages next',
      { chat: feed([chat('3', 30), chat('2', 20)], true), board: feed([board('b', 25)], true) },
      ['chat:3', 'board:b'],
      Date.parse(at(25)),
      'board',
    ],
    [
      'a feed with more but no items sets no cut-off',
      { chat: feed([], true), board: feed([board('b', 25)], false) },
      ['board:b'],
      -Infinity,
      null,
    ],
  ]
  it.each(cases)('%s', (_name, feeds, keys, cut, next) => {
    const shown = shownFeeds(false, 'all')
    expect(inboxEntries(feeds, shown).map((e) => e.key)).toEqual(keys)
    expect(cutOff(feeds, shown)).toBe(cut)
    expect(feedToPage(feeds, shown)).toBe(next)
  })

  it('one feed shows in its own order, without a cut-off', () => {
    const feeds = { chat: feed([chat('3', 30), chat('2', 20)], true), board: feed([board('b', 50), board('a', 5)], true) }
    expect(inboxEntries(feeds, ['board']).map((e) => e.key)).toEqual(['board:b', 'board:a'])
    expect(feedToPage(feeds, ['board'])).toBe('board')
  })

  it('a failing second feed shows its error too, each text once', () => {
    const feeds = { chat: feed([chat('1', 1)], false, 'errors.offline'), board: feed([], true, 'Board feed down') }
    expect(inboxErrors(feeds, ['chat', 'board'])).toEqual(['errors.offline', 'Board feed down'])
    expect(inboxErrors({ ...feeds, chat: feed([], false, 'Board feed down') }, ['chat', 'board'])).toEqual(['Board feed down'])
    expect(inboxErrors(feeds, ['chat'])).toEqual(['errors.offline'])
  })
})
