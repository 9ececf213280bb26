// A file chooser behind a hidden input of the screen. `open` shows it; a chosen file goes to `onFile`
// (also when a file is put into the input by other means), and a chooser closed without one to `onNone`.
import type { Ref } from 'vue'

const FOCUS_SETTLE_MS = 500

export function fileChoice(input: Ref<HTMLInputElement | null>, onFile: (file: File) => void, onNone: () => void) {
  let waiting = false

  function settle() {
    window.removeEventListener('focus', onFocus)
    const field = input.value
    const file = field?.files?.[0] ?? null
    if (field) field.value = ''
    const wasWaiting = waiting
    waiting = false
    if (file) onFile(file)
    else if (wasWaiting) onNone()
  }
  // Engines without a cancel event: focus comes back to the window once the chooser closes.
  const onFocus = () => setTimeout(() => waiting && settle(), FOCUS_SETTLE_MS)

  return {
    open() {
      waiting = true
      window.addEventListener('focus', onFocus)
      input.value?.click()
    },
    /** For the input's change and cancel events. */
    settle,
  }
}
