// The "@" list of a board text field (card notes, comments, a shared card's note): members only, no
// "everyone". The open list sits above every overlay, so Escape closes it and not the sheet around it.
import { nextTick, watch, type Ref } from 'vue'
import { imeOwnsKey } from '@/components/composer/composerKeys'
import type { DraftMention, MentionCandidate } from '@/components/composer/mentionEditing'
import { mentionSuggestions } from '@/components/composer/mentionSuggestions'
import { useOverlay } from '@/components/ui/overlayStack'

export interface MentionFieldOptions {
  area: Ref<HTMLTextAreaElement | null>
  text: () => string
  setText: (text: string) => void
  candidates: () => readonly MentionCandidate[]
}

export function mentionFieldInput(options: MentionFieldOptions) {
  const lists = mentionSuggestions({ candidates: options.candidates, canBroadcast: false, everyoneLabel: '', everyoneHint: '' })
  let composing = false

  watch(options.text, (now, before) => lists.applyEdit(before ?? '', now))
  useOverlay({ open: () => lists.isOpen.value, onBack: () => lists.dismiss() })

  function syncCaret() {
    const area = options.area.value
    if (!area) return
    lists.syncCaret(area.value, area.selectionStart === area.selectionEnd ? area.selectionStart : null)
  }

  function pick(index?: number) {
    const result = lists.select(options.text(), index)
    if (!result) return
    options.setText(result.text)
    void nextTick(() => {
      options.area.value?.focus()
      options.area.value?.setSelectionRange(result.caret, result.caret)
    })
  }

  /** True when the key belongs to the list or to an input method; the field's own rules skip it. */
  function takeKey(event: KeyboardEvent): boolean {
    if (imeOwnsKey(event, composing)) return true
    if (!lists.onKeydown(event)) return false
    event.preventDefault()
    if (event.key === 'Enter' || event.key === 'Tab') pick()
    return true
  }

  function setComposing(on: boolean) {
    composing = on
    lists.setComposing(on)
    if (!on) void nextTick(syncCaret)
  }

  /** Puts a text in the field, then (after it rendered) the mentions that point into it. */
  function seed(text: string, mentions: readonly DraftMention[]) {
    lists.reset()
    options.setText(text)
    void nextTick(() => {
      lists.mentions.value = mentions.map((m) => ({ kind: m.kind, user_id: m.user_id ?? null, start_offset: m.start_offset, length: m.length }))
    })
  }

  return {
    lists,
    syncCaret,
    pick,
    takeKey,
    seed,
    isComposing: () => composing,
    onCompositionStart: () => setComposing(true),
    onCompositionEnd: () => setComposing(false),
    payload: (text: string) => lists.payloadFor(text),
    reset: () => lists.reset(),
  }
}
