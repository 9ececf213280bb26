// Enter in the board's title and name fields: it commits only when no input-method composition runs.
// WebKit may end the composition before the Enter that confirms it arrives, and then marks that key
// with keyCode 229 instead of isComposing, so both are read, with the field's own composition flag.

export function commitsOnEnter(event: KeyboardEvent, composing: boolean, { shiftBreaksLine = false } = {}): boolean {
  if (event.key !== 'Enter') return false
  if (shiftBreaksLine && event.shiftKey) return false
  return !(composing || event.isComposing || event.keyCode === 229)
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
