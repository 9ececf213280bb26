import { describe, expect, it } from 'vitest'
import { keptAfterOpening, recentAfterOpening, shownListIn } from './keptLists'

describe('kept lists', () => {
  it.each([
    { name: 'the first channel', kept: [], recent: [], active: 'a', want: ['a'] },
    { name: 'a second channel joins at the end', kept: ['a'], recent: ['a'], active: 'b', want: ['a', 'b'] },
    { name: 'returning to a kept list moves nothing', kept: ['a', 'b'], recent: ['b', 'a'], active: 'a', want: ['a', 'b'] },
    { name: 'a third channel pushes out the longest unopened', kept: ['a', 'b'], recent: ['b', 'a'], active: 'c', want: ['b', 'c'] },
    { name: 'the other one leaves when the first was opened last', kept: ['a', 'b'], recent: ['a', 'b'], active: 'c', want: ['a', 'c'] },
    { name: 'no channel keeps what there is', kept: ['a', 'b'], recent: ['b', 'a'], active: '', want: ['a', 'b'] },
  ])('$name', ({ kept, recent, active, want }) => {
    expect(keptAfterOpening(kept, recent, active, 2)).toEqual(want)
  })

  it.each([
    { recent: [], active: 'a', want: ['a'] },
    { recent: ['a'], active: 'b', want: ['b', 'a'] },
    { recent: ['b', 'a'], active: 'a', want: ['a', 'b'] },
    { recent: ['b', 'a'], active: 'c', want: ['c', 'b'] },
    { recent: ['b', 'a'], active: '', want: ['b', 'a'] },
  ])('recency after opening $active over $recent', ({ recent, active, want }) => {
    expect(recentAfterOpening(recent, active, 2)).toEqual(want)
  })

  it.each([
    { name: 'the shown list after a hidden one', lists: ['hidden', 'shown'], want: 1 },
    { name: 'the shown list before a hidden one', lists: ['shown', 'hidden'], want: 0 },
    { name: 'no shown list', lists: ['hidden'], want: -1 },
  ])('the rows read are those of $name', ({ lists, want }) => {
    const box = document.createElement('div')
    const els = lists.map((kind) => {
      const el = document.createElement('div')
      el.dataset.testid = 'message-list'
      if (kind === 'hidden') el.setAttribute('inert', 'true')
      box.append(el)
      return el
    })
    expect(shownListIn(box)).toBe(want < 0 ? null : els[want])
  })
})
