// Where the toast stands: 1.5rem above the window's bottom, or clear above the composer shown there
// and any suggestion list open over the conversation, so a toast never covers the text it may be about
// nor the list a mention is being picked from.
import { onBeforeUnmount, ref, watch, type Ref } from 'vue'

const BASE_PX = 24
const GAP_PX = 12
// A composer's own list grows the composer; a list anchored to a field elsewhere stands on its own.
const CLEARED = '[data-testid="chat-input"], [data-testid="mention-suggestions"], [data-testid="emoji-suggestions"]'

export function toastBottom(viewportHeight: number, tops: readonly number[]): number {
  const shown = tops.filter((top) => top > 0 && top < viewportHeight)
  if (shown.length === 0) return BASE_PX
  return Math.max(BASE_PX, viewportHeight - Math.min(...shown) + GAP_PX)
}

/** The tops of the composers and suggestion lists on screen (a screen kept hidden has none). */
export function clearedTops(root: ParentNode = document): number[] {
  return [...root.querySelectorAll<HTMLElement>(CLEARED)]
    .map((el) => el.getBoundingClientRect())
    .filter((rect) => rect.height > 0 && rect.width > 0)
    .map((rect) => rect.top)
}

/**
 * The toast's distance from the window's bottom, followed each frame while it shows: a suggestion
 * list opened, or a composer grown, under a toast already showing moves the toast up, not under it.
 */
export function useToastBottom(shown: () => boolean): Ref<number> {
  const bottom = ref(BASE_PX)
  let frame = 0
  const follow = () => {
    const next = toastBottom(window.innerHeight, clearedTops())
    if (next !== bottom.value) bottom.value = next
    frame = requestAnimationFrame(follow)
  }
  const stop = () => {
    cancelAnimationFrame(frame)
    frame = 0
  }
  watch(
    shown,
    (open) => {
      stop()
      if (open) follow()
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)
  return bottom
}
