import { describe, expect, it } from 'vitest'
import { ref } from 'vue'
import { emojiSuggestions } from './emojiSuggestions'
import { mentionSuggestions } from './mentionSuggestions'
import type { MentionCandidate } from './mentionEditing'

const members: MentionCandidate[] = [
  { kind: 'user', user_id: 'u-hal', label: 'Hal', hint: '1' },
  { kind: 'user', user_id: 'u-alice', label: 'Alice', hint: '2' },
]
const key = (k: string) => ({ key: k, preventDefault() {} })

function mentionList(canBroadcast = false) {
  return mentionSuggestions({
    candidates: members,
    cardCandidates: ref([{ kind: 'card', card_id: 'c1', label: 'Launch', hint: 'Plan · Doing' } as MentionCandidate]),
    canBroadcast,
    everyoneLabel: 'everyone',
    everyoneHint: 'Notify everyone in this channel',
  })
}

// Feeds text the way the field does: the edit first, then the caret.
function type(list: ReturnType<typeof mentionList>, from: string, to: string) {
  list.applyEdit(from, to)
  list.syncCaret(to, to.length)
  return to
}

describe('mentionSuggestions', () => {
  it('picks Alice for "hi @al" and sends her mention', () => {
    const list = mentionList()
    const text = type(list, '', 'hi @al')
    expect(list.suggestions.value.map((s) => s.label)).toEqual(['Alice', 'Hal'])
    const picked = list.select(text)!
    expect(picked).toEqual({ text: 'hi @Alice ', caret: 10 })
    list.applyEdit(text, picked.text)
    expect(list.isOpen.value).toBe(false)
    const sent = list.payloadFor(picked.text + ' there ')
    expect(sent).toEqual({
      content: 'hi @Alice  there',
      mentions: [{ kind: 'user', user_id: 'u-alice', card_id: null, start_offset: 3, length: 6 }],
    })
  })

  it.each([
    [false, ['Hal', 'Alice']],
    [true, ['everyone', 'Hal', 'Alice']],
  ])('offers everyone only when the user may broadcast (%s)', (broadcast, want) => {
    const list = mentionList(broadcast)
    type(list, '', '@')
    expect(list.suggestions.value.map((s) => s.label)).toEqual(want)
  })

  it('"#" offers the card pool, not people', () => {
    const list = mentionList(true)
    type(list, '', '#')
    expect(list.suggestions.value.map((s) => s.kind)).toEqual(['card'])
    const picked = list.select('#')!
    expect(picked.text).toBe('#Launch ')
    expect(list.mentions.value[0]).toMatchObject({ kind: 'card', card_id: 'c1', start_offset: 0, length: 7 })
  })

  it('Escape dismisses until the query changes', () => {
    const list = mentionList()
    type(list, '', '@a')
    expect(list.onKeydown(key('Escape'))).toBe(true)
    expect(list.isOpen.value).toBe(false)
    list.syncCaret('@a', 2)
    expect(list.isOpen.value).toBe(false)
    type(list, '@a', '@al')
    expect(list.isOpen.value).toBe(true)
  })

  it('arrow keys cycle, Enter and Tab are taken, other keys pass', () => {
    const list = mentionList()
    type(list, '', '@')
    expect(list.onKeydown(key('ArrowUp'))).toBe(true)
    expect(list.activeIndex.value).toBe(1)
    expect(list.onKeydown(key('ArrowDown'))).toBe(true)
    expect(list.activeIndex.value).toBe(0)
    expect([list.onKeydown(key('Enter')), list.onKeydown(key('Tab')), list.onKeydown(key('a'))]).toEqual([true, true, false])
  })

  it('stays closed while an input method composes, and for a trigger inside a mention', () => {
    const list = mentionList()
    list.setComposing(true)
    type(list, '', '@al')
    expect(list.isOpen.value).toBe(false)
    list.setComposing(false)
    list.syncCaret('@al', 3)
    const picked = list.select('@al')!
    list.applyEdit('@al', picked.text)
    // Caret moved back into "@Alice": its "@" is part of a mention, no new list.
    list.syncCaret(picked.text, 3)
    expect(list.isOpen.value).toBe(false)
  })

  it('a pick whose trigger text changed underneath does nothing', () => {
    const list = mentionList()
    type(list, '', '@al')
    expect(list.select('xyz')).toBeNull()
  })

  it('typing inside a picked mention drops it from the payload', () => {
    const list = mentionList()
    let text = type(list, '', '@al')
    const picked = list.select(text)!
    list.applyEdit(text, picked.text)
    text = picked.text
    type(list, text, '@Alxice ')
    expect(list.payloadFor('@Alxice ').mentions).toEqual([])
  })
})

describe('emojiSuggestions', () => {
  it.each([
    [':', 'Enter', false],
    [':', 'Tab', true],
    [':sm', 'Enter', true],
    [':sm', 'x', false],
  ])('%j then %s handled: %s', (text, k, want) => {
    const list = emojiSuggestions()
    list.syncCaret(text, text.length)
    expect(list.isOpen.value).toBe(true)
    expect(list.onKeydown(key(k))).toBe(want)
  })

  it('Enter on ":" after arrow use picks', () => {
    const list = emojiSuggestions()
    list.syncCaret(':', 1)
    list.onKeydown(key('ArrowDown'))
    expect(list.onKeydown(key('Enter'))).toBe(true)
    const second = list.suggestions.value[1].emoji
    expect(list.select(':')).toEqual({ text: `${second} `, caret: second.length + 1 })
  })

  it('":s" closes and ":sm" shows smile-like names first', () => {
    const list = emojiSuggestions()
    list.syncCaret(':s', 2)
    expect(list.isOpen.value).toBe(false)
    list.syncCaret(':sm', 3)
    expect(list.suggestions.value[0].name).toBe('smile')
  })
})
