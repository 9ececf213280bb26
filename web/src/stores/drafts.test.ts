import { beforeEach, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { ref } from 'vue'
import { draftKey, useDraftsStore, type DraftPlace } from './drafts'

describe('draftKey', () => {
  it.each<[string, string, DraftPlace, string]>([
    ['a channel', 'u1', { channel: 'c1' }, 'u1|channel|c1'],
    ['a thread', 'u1', { thread: 'r1' }, 'u1|thread|r1'],
    ['a direct message not created yet', 'u1', { peer: 'p1' }, 'u1|peer|p1'],
    ['no conversation', 'u1', { channel: '' }, ''],
    ['nobody signed in', '', { channel: 'c1' }, ''],
  ])('%s', (_n, user, place, key) => expect(draftKey(user, place)).toBe(key))
})

describe('drafts', () => {
  beforeEach(() => setActivePinia(createPinia()))

  it('the model follows the open conversation: each shows its own text, back and forth', () => {
    const drafts = useDraftsStore()
    const open = ref('u1|channel|a')
    const model = drafts.model(() => open.value)
    model.value = 'for a'
    open.value = 'u1|channel|b'
    expect(model.value).toBe('')
    model.value = 'for b'
    open.value = 'u1|channel|a'
    expect(model.value).toBe('for a')
    expect(drafts.read('u1|channel|b')).toBe('for b')
  })

  it('another user sees none of them; an emptied draft is forgotten; no key keeps nothing', () => {
    const drafts = useDraftsStore()
    drafts.write(draftKey('u1', { channel: 'a' }), 'mine')
    expect(drafts.read(draftKey('u2', { channel: 'a' }))).toBe('')
    drafts.write(draftKey('u1', { channel: 'a' }), '')
    expect(drafts.read(draftKey('u1', { channel: 'a' }))).toBe('')
    drafts.write('', 'lost')
    expect(drafts.read('')).toBe('')
  })
})
