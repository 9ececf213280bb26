import { describe, expect, it } from 'vitest'
import type { Channel } from '@/stores/channelRecords'
import { dmActions } from './dmActions'
import { memberFilter } from './memberFilter'

describe('memberFilter', () => {
  const people = [
    { id: 'a', display_name: 'Sokha Chan', phone: '+85512000003' },
    { id: 'b', display_name: 'Dara', phone: '+85512000002' },
    { id: 'c', display_name: 'Chandra', phone: '+85512000009' },
    { id: 'd', display_name: null, phone: '+85599123' },
  ]
  it.each([
    ['empty query keeps all', '  ', ['a', 'b', 'c', 'd']],
    ['name prefix before substring', ' CHAN ', ['c', 'a']],
    ['phone only ranks last', '000002', ['b']],
    ['phone matches keep their order', '9', ['c', 'd']],
    ['prefix then substring', 'd', ['b', 'c']],
    ['no match', 'zz', []],
  ])('%s', (_name, query, ids) => {
    expect(memberFilter(people, query).map((m) => m.id)).toEqual(ids)
  })

  it('a name match ranks before an earlier phone match', () => {
    const list = [{ id: 'p', display_name: 'Bopha', phone: '+85512' }, { id: 'n', display_name: 'Unit 12', phone: '+1' }]
    expect(memberFilter(list, '12').map((m) => m.id)).toEqual(['n', 'p'])
  })
})

describe('dmActions', () => {
  const dm = (extra: Partial<Channel>) =>
    ({ id: 'x', kind: 'direct', pinned_at: null, hidden_at: null, peer: { id: 'p', display_name: 'P', avatar_url: null, is_active: true }, ...extra }) as Channel
  const gone = { id: 'p', display_name: 'P', avatar_url: null, is_active: false }
  it.each([
    ['hidden, peer active: no sheet', dm({ hidden_at: 't' }), -1, 0, []],
    ['hidden, peer gone: unhide only', dm({ hidden_at: 't', peer: gone }), -1, 0, ['unhide']],
    ['shown, unpinned, active peer', dm({}), -1, 0, ['pin']],
    ['pinned first of two, peer gone', dm({ pinned_at: 't', peer: gone }), 0, 2, ['unpin', 'moveDown', 'hide']],
    ['pinned middle of three', dm({ pinned_at: 't' }), 1, 3, ['unpin', 'moveUp', 'moveDown']],
    ['single pin', dm({ pinned_at: 't' }), 0, 1, ['unpin']],
  ])('%s', (_name, channel, index, count, actions) => {
    expect(dmActions(channel, index, count)).toEqual(actions)
  })
})
