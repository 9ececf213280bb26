// The mention and emoji lists of one text field (the composer or a caption), with the key rules
// they share: the list in front takes its keys, Escape closes both, composing keeps them shut.
import { computed, nextTick, toRaw, watch, type Ref } from 'vue'
import { useI18n } from 'vue-i18n'
import { useConditionalBack } from '@/router/backComposables'
import { useWorkspacesStore } from '@/stores/workspaces'
import { cardCandidates } from './cardCandidates'
import { emojiSuggestions } from './emojiSuggestions'
import { frontList, imeOwnsKey } from './composerKeys'
import type { DraftMention, MentionCandidate } from './mentionEditing'
import { mentionSuggestions } from './mentionSuggestions'

export interface FieldSuggestionOptions {
  area: Ref<HTMLTextAreaElement | null>
  text: () => string
  candidates: () => readonly MentionCandidate[]
  canBroadcast: () => boolean
  /** Mentions that come with the text from outside (a draft): a new list replaces the tracked one. */
  mentions?: () => readonly DraftMention[] | undefined
  /** Puts a new text in the field, and the caret after rendering. */
  setText(text: string, caret?: number): void
}

export function fieldSuggestions(options: FieldSuggestionOptions) {
  const { t } = useI18n()
  const workspaces = useWorkspacesStore()
  let cards: Ref<MentionCandidate[]> | null = null
  const mentions = mentionSuggestions({
    candidates: options.candidates,
    cardCandidates: () => cards?.value ?? [],
    canBroadcast: options.canBroadcast,
    everyoneLabel: () => t('chat.mentionEveryone'),
    everyoneHint: () => t('chat.mentionEveryoneHint'),
  })
  cards = cardCandidates(mentions.active, () => workspaces.currentId)
  const emojis = emojiSuggestions()
  let composing = false

  const front = computed(() =>
    frontList(emojis.isOpen.value ? emojis.active.value!.start : null, mentions.isOpen.value ? mentions.active.value!.start : null),
  )

  useConditionalBack(
    () => front.value !== null,
    () => {
      mentions.dismiss()
      emojis.dismiss()
    },
  )

  // One watcher for both: a switch to another draft changes the text and its mentions together, and
  // the new draft's mentions must not be shifted by the difference from the old draft's text.
  watch(
    [options.text, () => options.mentions?.()],
    ([now, given], [before, givenBefore]) => {
      const tracked = toRaw(mentions.mentions.value)
      if (given && toRaw(given) !== toRaw(givenBefore) && toRaw(given) !== tracked) mentions.adopt(now, given)
      else if (before !== undefined && now !== before) mentions.applyEdit(before, now)
      else return
      emojis.clearDismissal()
    },
    { immediate: true },
  )

  function syncLists() {
    const area = options.area.value
    if (!area) return
    const caret = area.selectionStart === area.selectionEnd ? area.selectionStart : null
    mentions.syncCaret(area.value, caret)
    emojis.syncCaret(area.value, caret)
  }

  function insideMention(position: number) {
    return mentions.mentions.value.some((m) => position > m.start_offset && position <= m.start_offset + m.length)
  }

  function applyPick(result: { text: string; caret: number } | null): boolean {
    if (!result) return false
    options.setText(result.text, result.caret)
    return true
  }

  /**
   * The lists' share of a key press: "handled" when a list took it (or an input method owns it),
   * "free" when the field's own rules (sending, newlines) apply.
   */
  function onKeydown(event: KeyboardEvent): 'handled' | 'free' {
    if (imeOwnsKey(event, composing)) return 'handled'
    const text = options.text()
    const isPick = event.key === 'Enter' || event.key === 'Tab'
    if (front.value === 'emoji' && emojis.onKeydown(event)) {
      event.preventDefault()
      if (event.key === 'Escape') mentions.dismiss()
      if (!isPick || applyPick(emojis.select(text))) return 'handled'
    } else if (front.value === 'mention' && mentions.onKeydown(event)) {
      event.preventDefault()
      if (event.key === 'Escape') emojis.dismiss()
      if (isPick) applyPick(mentions.select(text))
      return 'handled'
    }
    return 'free'
  }

  function setComposing(on: boolean) {
    composing = on
    mentions.setComposing(on)
    emojis.setComposing(on)
    if (!on) void nextTick(syncLists)
  }

  function close() {
    mentions.close()
    emojis.close()
  }

  function reset() {
    mentions.reset()
    emojis.reset()
  }

  return {
    mentions,
    emojis,
    front,
    syncLists,
    insideMention,
    onKeydown,
    isComposing: () => composing,
    onCompositionStart: () => setComposing(true),
    onCompositionEnd: () => setComposing(false),
    close,
    reset,
    pickMention: (index: number) => applyPick(mentions.select(options.text(), index)),
    pickEmoji: (index: number) => applyPick(emojis.select(options.text(), index)),
  }
}
