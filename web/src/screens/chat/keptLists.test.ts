import { describe, expect, it } from 'vitest'
import { keptAfterOpening, recentAfterOpening } from './keptLists'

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
})
