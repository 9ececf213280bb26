// Enter in the board's title and name fields: it commits only when no input-method composition runs
// (the composer's own rule: the field's flag, `isComposing`, or the key an input method took).
import { imeOwnsKey } from '@/components/composer/composerKeys'

export function commitsOnEnter(event: KeyboardEvent, composing: boolean, { shiftBreaksLine = false } = {}): boolean {
  if (event.key !== 'Enter') return false
  if (shiftBreaksLine && event.shiftKey) return false
  return !imeOwnsKey(event, composing)
}

/** A composition flag for a field: start and end events keep it. */
export function compositionFlag() {
  let composing = false
  return {
    get composing() {
      return composing
    },
    onCompositionStart: () => void (composing = true),
    onCompositionEnd: () => void (composing = false),
  }
}
