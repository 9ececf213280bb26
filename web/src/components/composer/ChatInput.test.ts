import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref, type Ref } from 'vue'
import { mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { createAppI18n } from '@/i18n'
import { useDraftsStore } from '@/stores/drafts'
import ChatInput from './ChatInput.vue'
import type { MentionCandidate } from './mentionEditing'

const candidates: MentionCandidate[] = [
  { kind: 'user', user_id: 'u-alice', label: 'Alice', hint: '555' },
  { kind: 'user', user_id: 'u-bob', label: 'Bob', hint: '556' },
]

afterEach(() => {
  document.body.innerHTML = ''
})

/** A composer on the open conversation's draft (one fixed conversation unless a key is given), as the screens bind it. */
function host(canBroadcast = false, openDraft: Ref<string> = ref('me|channel|test')) {
  setActivePinia(createPinia())
  const drafts = useDraftsStore()
  const text = drafts.model(() => openDraft.value)
  const sent: unknown[] = []
  const events: string[] = []
  const attached: File[] = []
  const Host = defineComponent({
    setup: () => () =>
      h(ChatInput, {
        draftKey: openDraft.value,
        mentionCandidates: candidates,
        canBroadcast,
        onSend: (p: unknown) => sent.push(p),
        onTyping: () => events.push('typing'),
        'onTyping-stop': () => events.push('typing-stop'),
        onAttach: (f: File) => attached.push(f),
      }),
  })
  const wrapper = mount(Host, { global: { plugins: [createAppI18n()] }, attachTo: document.body })
  const area = wrapper.find('textarea').element as HTMLTextAreaElement
  const settle = async () => {
    await nextTick()
    await nextTick()
  }
  // One key at a time, as a person types: the value grows and the caret follows.
  const typeText = async (chars: string) => {
    for (const ch of Array.from(chars)) {
      const caret = area.selectionStart
      area.value = area.value.slice(0, caret) + ch + area.value.slice(area.selectionEnd)
      area.setSelectionRange(caret + ch.length, caret + ch.length)
      area.dispatchEvent(new InputEvent('input', { data: ch }))
      await settle()
    }
  }
  const press = async (key: string, extra: KeyboardEventInit & { keyCode?: number } = {}) => {
    const event = new KeyboardEvent('keydown', { key, cancelable: true, ...extra })
    if (extra.keyCode !== undefined) Object.defineProperty(event, 'keyCode', { value: extra.keyCode })
    area.dispatchEvent(event)
    await settle()
    return event
  }
  return { wrapper, area, text, sent, events, attached, typeText, press, settle }
}

describe('ChatInput on drafts', () => {
  const alice = (start: number) => ({ kind: 'user', user_id: 'u-alice', card_id: null, start_offset: start, length: 6 })
  const bob = (start: number) => ({ kind: 'user', user_id: 'u-bob', card_id: null, start_offset: start, length: 4 })

  it.each([
    { name: 'a mention comes back with its draft', b: null, sendIn: 'a', want: { content: 'hi @Alice', mentions: [alice(3)] } },
    { name: "the other draft's own mention stays its own", b: 'ok @bo', sendIn: 'b', want: { content: 'ok @Bob', mentions: [bob(3)] } },
    { name: 'and the first one comes back after it', b: 'ok @bo', sendIn: 'a', want: { content: 'hi @Alice', mentions: [alice(3)] } },
    { name: 'a plain draft carries no mention over', b: 'plain words', sendIn: 'b', want: { content: 'plain words', mentions: [] } },
  ])('$name', async ({ b, sendIn, want }) => {
    const open = ref('u|channel|a')
    const c = host(false, open)
    await c.typeText('hi @al')
    await c.press('Enter')
    open.value = 'u|channel|b'
    await c.settle()
    expect(c.area.value).toBe('')
    if (b) {
      await c.typeText(b)
      if (b.includes('@')) await c.press('Enter')
    }
    open.value = 'u|channel|a'
    await c.settle()
    expect(c.area.value).toBe('hi @Alice ')
    open.value = `u|channel|${sendIn}`
    await c.settle()
    await c.press('Enter')
    expect(c.sent).toEqual([want])
  })
})

describe('ChatInput', () => {
  it('"hi @al", Enter on the suggestion, then Enter sends "hi @Alice" with its mention', async () => {
    const c = host()
    await c.typeText('hi @al')
    expect(c.wrapper.findAll('[data-testid="mention-suggestion"]').map((r) => r.find('span.block').text())).toEqual(['Alice'])
    await c.press('Enter')
    expect(c.text.value).toBe('hi @Alice ')
    expect(c.sent).toEqual([])
    await c.press('Enter')
    expect(c.sent).toEqual([
      { content: 'hi @Alice', mentions: [{ kind: 'user', user_id: 'u-alice', card_id: null, start_offset: 3, length: 6 }] },
    ])
    expect(c.text.value).toBe('')
    expect(c.events.at(-1)).toBe('typing-stop')
  })

  // Each way an engine tells that an input method holds the Enter key.
  it.each([
    ['composition events', { composition: true }],
    ['isComposing on the key', { isComposing: true }],
    ['key code 229', { keyCode: 229 }],
  ])('Enter does not send while an input method composes (%s)', async (_name, how) => {
    const c = host()
    await c.typeText('ok')
    if ('composition' in how) c.area.dispatchEvent(new CompositionEvent('compositionstart'))
    const flags = 'composition' in how ? {} : how
    const event = await c.press('Enter', flags)
    expect(c.sent).toEqual([])
    expect(event.defaultPrevented).toBe(false)
    if ('composition' in how) {
      c.area.dispatchEvent(new CompositionEvent('compositionend'))
      await c.press('Enter')
      expect(c.sent).toEqual([{ content: 'ok', mentions: [] }])
    }
  })

  it('Khmer and Chinese text committed by an input method is sent whole', async () => {
    const c = host()
    c.area.dispatchEvent(new CompositionEvent('compositionstart'))
    await c.typeText('សួស្តី')
    await c.press('Enter', { keyCode: 229 })
    c.area.dispatchEvent(new CompositionEvent('compositionend'))
    await c.typeText(' 你好')
    await c.press('Enter')
    expect(c.sent).toEqual([{ content: 'សួស្តី 你好', mentions: [] }])
  })

  it('no emoticon is replaced while composing', async () => {
    const c = host()
    c.area.dispatchEvent(new CompositionEvent('compositionstart'))
    await c.typeText(':) ')
    expect(c.text.value).toBe(':) ')
  })

  it.each([
    ['an emoticon before a space', ':) ', '🙂 '],
    ['inside inline code', '`a :) ', '`a :) '],
    ['the third backtick of a fence', '```', '```\n\n```'],
  ])('typing: %s', async (_name, typed, want) => {
    const c = host()
    await c.typeText(typed)
    expect(c.text.value).toBe(want)
  })

  it('the fence caret lands on the blank line', async () => {
    const c = host()
    await c.typeText('```')
    expect(c.area.selectionStart).toBe(4)
  })

  it.each([
    ['a trailing emoticon is sent as its emoji', 'hi :)', 'Enter', [{ content: 'hi 🙂', mentions: [] }]],
    ['Shift+Enter does not send', 'hi', 'Shift', []],
    ['white space alone sends nothing', '   ', 'Enter', []],
    ['Enter on a bare ":" sends it', 'see :', 'Enter', [{ content: 'see :', mentions: [] }]],
  ])('%s', async (_name, typed, key, want) => {
    const c = host()
    await c.typeText(typed)
    await c.press('Enter', key === 'Shift' ? { shiftKey: true } : {})
    expect(c.sent).toEqual(want)
  })

  it('":sm" then Enter inserts the emoji instead of sending', async () => {
    const c = host()
    await c.typeText(':sm')
    expect(c.wrapper.find('[data-testid="emoji-suggestions"]').exists()).toBe(true)
    await c.press('Enter')
    expect(c.sent).toEqual([])
    expect(c.text.value).toBe('😃 ')
  })

  it('Escape closes the list; one more character reopens it', async () => {
    const c = host()
    await c.typeText('@b')
    await c.press('Escape')
    expect(c.wrapper.find('[data-testid="mention-suggestions"]').exists()).toBe(false)
    await c.typeText('o')
    expect(c.wrapper.find('[data-testid="mention-suggestions"]').exists()).toBe(true)
  })

  it('everyone is offered only to a user who may broadcast', async () => {
    for (const [broadcast, want] of [[true, 3], [false, 2]] as const) {
      const c = host(broadcast)
      await c.typeText('@')
      expect(c.wrapper.findAll('[data-testid="mention-suggestion"]')).toHaveLength(want)
      c.wrapper.unmount()
    }
  })

  it('a paste of an image without text is attached', async () => {
    const c = host()
    const image = new File(['x'], 'shot.png', { type: 'image/png' })
    const event = new Event('paste', { cancelable: true }) as ClipboardEvent
    Object.defineProperty(event, 'clipboardData', {
      value: { getData: () => '', files: [image], items: [] },
    })
    c.area.dispatchEvent(event)
    expect(c.attached).toHaveLength(1)
    expect(c.attached[0].name).toMatch(/^pasted-\d+\.png$/)
    expect(event.defaultPrevented).toBe(true)
  })

  it('bad input: a 1 MB paste, control characters, marks and lone surrogates are sent as typed, trimmed', async () => {
    const c = host()
    const odd = 'a\u0001\u200f\ud800b'
    c.area.value = 'x'.repeat(1 << 20) + odd
    c.area.dispatchEvent(new InputEvent('input'))
    await c.settle()
    await c.press('Enter')
    expect(c.sent).toHaveLength(1)
    expect((c.sent[0] as { content: string }).content.endsWith(odd)).toBe(true)
  })

  // The voice recorder plugs into the two slots; while it records the field gives way.
  it.each([
    ['idle, empty text', false, '', { field: true, attach: true, send: false, action: true, overlay: false }],
    ['idle, with text', false, 'hi', { field: true, attach: true, send: true, action: false, overlay: false }],
    ['recording, with text', true, 'hi', { field: false, attach: false, send: false, action: true, overlay: true }],
  ])('voice slots: %s', async (_name, recording, text, want) => {
    setActivePinia(createPinia())
    useDraftsStore().write('me|channel|test', text)
    const wrapper = mount(ChatInput, {
      props: { draftKey: 'me|channel|test', recording },
      slots: {
        action: '<button data-testid="voice-button">mic</button>',
        recording: '<div data-testid="voice-overlay">0:01</div>',
      },
      global: { plugins: [createAppI18n()] },
      attachTo: document.body,
    })
    const visible = (sel: string) => wrapper.find(sel).exists() && wrapper.find(sel).isVisible()
    expect({
      field: visible('textarea'),
      attach: visible('[data-testid="attach-button"]'),
      send: visible('[data-testid="action-btn"]'),
      action: visible('[data-testid="voice-button"]'),
      overlay: visible('[data-testid="voice-overlay"]'),
    }).toEqual(want)
    wrapper.unmount()
  })

  // Bound to a conversation's draft, the composer keeps the text in the drafts store itself and the
  // screen around it hears nothing per keystroke.
  it('with a draft key it types into, sends from and clears that draft; another key shows its own text', async () => {
    setActivePinia(createPinia())
    const drafts = useDraftsStore()
    drafts.write('me|channel|b', 'left in b')
    const sent: unknown[] = []
    const updates: string[] = []
    const wrapper = mount(ChatInput, {
      props: { draftKey: 'me|channel|a', onSend: (p: unknown) => sent.push(p), 'onUpdate:modelValue': (v: string) => updates.push(v) },
      global: { plugins: [createAppI18n()] },
      attachTo: document.body,
    })
    const area = wrapper.find('textarea').element as HTMLTextAreaElement
    for (const ch of 'hey') {
      area.value += ch
      area.dispatchEvent(new InputEvent('input', { data: ch }))
      await nextTick()
    }
    expect(drafts.read('me|channel|a')).toBe('hey')
    await wrapper.setProps({ draftKey: 'me|channel|b' })
    expect(area.value).toBe('left in b')
    await wrapper.setProps({ draftKey: 'me|channel|a' })
    expect(area.value).toBe('hey')
    area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }))
    await nextTick()
    expect(sent).toEqual([{ content: 'hey', mentions: [] }])
    expect(drafts.read('me|channel|a')).toBe('')
    expect(area.value).toBe('')
    expect(updates).toEqual([])
    wrapper.unmount()
  })
})
