// The ":" emoji strip of one text field: recent emojis first, then the catalogue.
import { computed, ref } from 'vue'
import { emojiCategories, findEmoji, loadRecentEmojis, recentEmojis, type EmojiEntry } from '@/utils/text/emojiCatalog'
import { findEmojiTrigger, insertEmoji, rankEmojis, type EmojiTrigger } from './emojiText'
import type { ListKey } from './mentionSuggestions'

export function emojiSuggestions() {
  void loadRecentEmojis()
  const active = ref<EmojiTrigger | null>(null)
  const activeIndex = ref(0)
  let navigated = false
  let composing = false
  let dismissed: { start: number; query: string } | null = null

  const list = computed<EmojiEntry[]>(() => {
    const recent = recentEmojis.value.map((e) => findEmoji(e)).filter((e): e is EmojiEntry => !!e)
    const seen = new Set(recent.map((e) => e.emoji))
    return [...recent, ...emojiCategories.flatMap((c) => c.emojis).filter((e) => !seen.has(e.emoji))]
  })
  const suggestions = computed(() => (active.value ? rankEmojis(list.value, active.value.query) : []))
  const isOpen = computed(() => !!active.value && suggestions.value.length > 0)

  function close() {
    active.value = null
  }

  function syncCaret(text: string, caret: number | null | undefined) {
    if (composing || caret === null || caret === undefined) return close()
    const trigger = findEmojiTrigger(text, caret)
    if (!trigger) return close()
    if (dismissed && dismissed.start === trigger.start && dismissed.query === trigger.query) return
    dismissed = null
    const previous = active.value
    if (!previous || previous.start !== trigger.start || previous.query !== trigger.query) {
      activeIndex.value = 0
      navigated = false
    }
    active.value = trigger
  }

  function setComposing(value: boolean) {
    composing = value
    if (value) close()
  }

  function select(text: string, index = activeIndex.value): { text: string; caret: number } | null {
    const trigger = active.value
    const entry = suggestions.value[index]
    if (!trigger || !entry) return null
    const result = insertEmoji(text, trigger, entry.emoji)
    if (!result) return null
    close()
    return result
  }

  function dismiss() {
    if (active.value) dismissed = { start: active.value.start, query: active.value.query }
    close()
  }

  function clearDismissal() {
    dismissed = null
  }

  function onKeydown(event: ListKey): boolean {
    if (!isOpen.value) return false
    const count = suggestions.value.length
    switch (event.key) {
      case 'ArrowDown':
        activeIndex.value = (activeIndex.value + 1) % count
        navigated = true
        return true
      case 'ArrowUp':
        activeIndex.value = (activeIndex.value - 1 + count) % count
        navigated = true
        return true
      case 'Tab':
        return true
      // A bare ":" followed by Enter is a message ending in a colon, not a pick.
      case 'Enter':
        return navigated || (active.value?.query ?? '') !== ''
      case 'Escape':
        dismiss()
        return true
      default:
        return false
    }
  }

  function reset() {
    dismissed = null
    navigated = false
    activeIndex.value = 0
    close()
  }

  return { active, activeIndex, suggestions, isOpen, syncCaret, setComposing, select, onKeydown, dismiss, clearDismissal, reset, close }
}

export type EmojiSuggestions = ReturnType<typeof emojiSuggestions>
