// Remembers which message rows have been inside the list's visible box at least once.
export function seenRows(root: () => HTMLElement | null | undefined) {
  const seen = new Set<string>()
  let frame = 0

  const within = (row: Element, box: DOMRect) => {
    const r = row.getBoundingClientRect()
    return r.bottom > box.top && r.top < box.bottom && r.height > 0
  }

  function scan(): boolean {
    const box = root()?.getBoundingClientRect()
    if (!box || box.height === 0) return false
    let added = false
    for (const row of root()!.querySelectorAll<HTMLElement>('[data-message-id]')) {
      const id = row.dataset.messageId
      if (!id || seen.has(id)) continue
      if (within(row, box)) {
        seen.add(id)
        added = true
      }
    }
    return added
  }

  /** Scans on the next frame; `then` runs when a row was newly seen. */
  function scanSoon(then: () => void) {
    cancelAnimationFrame(frame)
    frame = requestAnimationFrame(() => {
      if (scan()) then()
    })
  }

  /** The message's row is inside the visible box now. */
  function inView(id: string): boolean {
    const el = root()
    const row = el?.querySelector(`[data-message-id="${CSS.escape(id)}"]`)
    return !!row && within(row, el!.getBoundingClientRect())
  }

  return { has: (id: string) => seen.has(id), scan, scanSoon, inView, clear: () => seen.clear() }
}
