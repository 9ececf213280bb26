import { describe, expect, it } from 'vitest'
import { boardDoc, card } from '@/stores/boards/testing/boardFixture'
import { archivedCards, archivedColumns, archivedCount } from './archiveList'
import { copyColumn } from './columnText'

describe('a column copied as text', () => {
  it.each([
    ['no cards', [], ''],
    ['titles without notes', [{ title: 'One', description: null }, { title: 'Two', description: '' }], '- One\n- Two'],
    [
      'a card with two lines of notes after one without',
      [{ title: 'One', description: null }, { title: 'Two', description: 'first\nsecond' }],
      '- One\n- Two\n  first\n  second',
    ],
    ['blank notes are left out', [{ title: 'One', description: '  \n ' }], '- One'],
    ['notes are trimmed around but kept inside', [{ title: 'One', description: '\n a\n\n b \n' }], '- One\n  a\n  \n   b'],
  ])('%s', (_, cards, text) => {
    expect(copyColumn(cards)).toBe(text)
  })
})

describe('the archive', () => {
  const board = boardDoc({
    columns: [
      { id: 'a', name: 'Doing', cards: [], archived_cards: [card('x1', 'a', 0, { title: 'Print flyers', archived_at: '2026-01-02T00:00:00Z' }), card('x2', 'a', 1, { title: 'Call venue', archived_at: '2026-01-05T00:00:00Z' })] },
      { id: 'b', name: 'Done', cards: [], archived_cards: [card('x3', 'b', 0, { title: 'Old', archived_at: null })] },
    ],
    archived_columns: [{ id: 'z', name: 'Ideas', cards: [card('z1', 'z', 0)], archived_cards: [card('z2', 'z', 0, { archived_at: '2026-01-09T00:00:00Z' })], archived_at: '2026-01-03T00:00:00Z' }],
  })

  it.each([
    ['', ['x2', 'x1', 'x3']],
    ['  PRINT ', ['x1']],
    ['done', ['x3']],
    ['nothing like it', []],
  ])('cards matching "%s", the latest archived first', (query, ids) => {
    expect(archivedCards(board, query).map((item) => item.card.id)).toEqual(ids)
  })

  it.each([
    ['', ['z']],
    ['idea', ['z']],
    ['doing', []],
  ])('columns matching "%s"', (query, ids) => {
    expect(archivedColumns(board, query).map((column) => column.id)).toEqual(ids)
  })

  it('counts archived cards of active columns and archived columns, not the cards inside archived columns', () => {
    expect(archivedCount(board)).toBe(4)
    expect(archivedCount(null)).toBe(0)
  })
})
