// Where the toast stands: 1.5rem above the window's bottom, or clear above the composer shown there,
// so an error about a send never covers the text it is about.
const BASE_PX = 24
const GAP_PX = 12

export function toastBottom(viewportHeight: number, composerTops: readonly number[]): number {
  const tops = composerTops.filter((top) => top > 0 && top < viewportHeight)
  if (tops.length === 0) return BASE_PX
  return Math.max(BASE_PX, viewportHeight - Math.min(...tops) + GAP_PX)
}

/** The tops of the composers on screen (a screen kept hidden has none). */
export function shownComposerTops(root: ParentNode = document): number[] {
  return [...root.querySelectorAll<HTMLElement>('[data-testid="chat-input"]')]
    .map((el) => el.getBoundingClientRect())
    .filter((rect) => rect.height > 0 && rect.width > 0)
    .map((rect) => rect.top)
}
