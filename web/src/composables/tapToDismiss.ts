// A tap elsewhere while the composer has focus only blurs it; for a moment after, the screen opens no menu.
import { ref } from 'vue'

const OWN_CONTROLS = '[data-testid="action-btn"], [data-mention-row], [data-emoji-row]'
const DISMISS_MS = 400

export function tapToDismiss(composer: () => { blurInput(): void } | null | undefined, now: () => number = Date.now) {
  const dismissedAt = ref<number | null>(null)

  function onContainerPointerDown(event: PointerEvent) {
    if (event.button !== 0) return
    const focused = document.activeElement
    if (!(focused instanceof HTMLTextAreaElement)) return
    const target = event.target as Element | null
    if (!target || target === focused || target.closest?.(OWN_CONTROLS)) return
    dismissedAt.value = now()
    composer()?.blurInput()
  }

  const isDismissing = () => dismissedAt.value !== null && now() - dismissedAt.value < DISMISS_MS
  return { onContainerPointerDown, isDismissing }
}
