// The "@" and "#" suggestion list of one text field: follows the caret, keeps the mention list in step
// with the text, and turns the chosen candidate into a mention.
import { computed, ref, toValue, type MaybeRefOrGetter } from 'vue'
import {
  findTrigger,
  insertMention,
  rankCandidates,
  shiftMentions,
  trimForSend,
  validMentions,
  type DraftMention,
  type MentionCandidate,
  type Trigger,
} from './mentionEditing'

export interface MentionSuggestionOptions {
  candidates: MaybeRefOrGetter<readonly MentionCandidate[]>
  cardCandidates?: MaybeRefOrGetter<readonly MentionCandidate[]>
  canBroadcast?: MaybeRefOrGetter<boolean>
  everyoneLabel: MaybeRefOrGetter<string>
  everyoneHint: MaybeRefOrGetter<string>
}

export interface ListKey {
  key: string
  preventDefault(): void
}

export function mentionSuggestions(options: MentionSuggestionOptions) {
  const mentions = ref<DraftMention[]>([])
  const active = ref<Trigger | null>(null)
  const activeIndex = ref(0)
  let composing = false
  let dismissed: { start: number; query: string } | null = null
  let producedText: string | null = null

  const everyone = computed<MentionCandidate>(() => ({
    kind: 'everyone',
    label: toValue(options.everyoneLabel),
    hint: toValue(options.everyoneHint),
  }))

  const pool = computed<readonly MentionCandidate[]>(() => {
    if (active.value?.trigger === '#') return toValue(options.cardCandidates) ?? []
    const members = toValue(options.candidates)
    return toValue(options.canBroadcast) ? [everyone.value, ...members] : members
  })

  const suggestions = computed(() => (active.value ? rankCandidates(pool.value, active.value.query) : []))
  const isOpen = computed(() => !!active.value && suggestions.value.length > 0)

  function close() {
    active.value = null
  }

  function insideMention(offset: number): boolean {
    return mentions.value.some((m) => offset >= m.start_offset && offset < m.start_offset + m.length)
  }

  function syncCaret(text: string, caret: number | null | undefined) {
    if (composing || caret === null || caret === undefined) return close()
    let trigger = findTrigger(text, caret)
    if (trigger && insideMention(trigger.start)) trigger = null
    if (!trigger) return close()
    if (dismissed && dismissed.start === trigger.start && dismissed.query === trigger.query) return
    dismissed = null
    const previous = active.value
    if (!previous || previous.start !== trigger.start || previous.query !== trigger.query || previous.trigger !== trigger.trigger)
      activeIndex.value = 0
    active.value = trigger
  }

  function applyEdit(oldText: string, newText: string) {
    if (producedText !== null && newText === producedText) {
      producedText = null
      return
    }
    dismissed = null
    mentions.value = shiftMentions(mentions.value, oldText, newText)
  }

  /** A text put in whole with its own mentions (a draft coming back): they replace the tracked ones. */
  function adopt(text: string, given: readonly DraftMention[]) {
    producedText = null
    dismissed = null
    mentions.value = validMentions(text, given)
    close()
  }

  function setComposing(value: boolean) {
    composing = value
    if (value) close()
  }

  function select(text: string, index = activeIndex.value): { text: string; caret: number } | null {
    const trigger = active.value
    const candidate = suggestions.value[index]
    if (!trigger || !candidate) return null
    // The text moved under the list: the trigger no longer matches what is there.
    if (text.slice(trigger.start, trigger.end) !== trigger.trigger + trigger.query) return null
    const label = candidate.kind === 'everyone' ? toValue(options.everyoneLabel) : candidate.label
    const result = insertMention(text, mentions.value, trigger, candidate, label)
    mentions.value = result.mentions
    producedText = result.text
    close()
    return { text: result.text, caret: result.caret }
  }

  function dismiss() {
    if (active.value) dismissed = { start: active.value.start, query: active.value.query }
    close()
  }

  function onKeydown(event: ListKey): boolean {
    if (!isOpen.value) return false
    const count = suggestions.value.length
    switch (event.key) {
      case 'ArrowDown':
        activeIndex.value = (activeIndex.value + 1) % count
        return true
      case 'ArrowUp':
        activeIndex.value = (activeIndex.value - 1 + count) % count
        return true
      case 'Enter':
      case 'Tab':
        return true
      case 'Escape':
        dismiss()
        return true
      default:
        return false
    }
  }

  function payloadFor(text: string) {
    return trimForSend(text, mentions.value)
  }

  function reset() {
    mentions.value = []
    producedText = null
    dismissed = null
    activeIndex.value = 0
    close()
  }

  return { mentions, active, activeIndex, suggestions, isOpen, applyEdit, adopt, syncCaret, setComposing, select, onKeydown, dismiss, payloadFor, reset, close }
}

export type MentionSuggestions = ReturnType<typeof mentionSuggestions>
