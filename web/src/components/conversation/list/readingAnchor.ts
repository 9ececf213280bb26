// Keeps the row being read where it is on screen while rows above it change: older history coming
// in, estimates replaced by measured heights, pictures finishing. One corrector only, working from
// where the rows really are drawn (not from offsets the virtualiser believes), run after each render
// and before the frame is painted, so the outcome does not depend on frame timing.
import type { Ref } from 'vue'

export interface ReadingAnchor {
  /** The row being read, and how far below the view's top its top edge is. */
  current: () => { id: string; top: number } | null
  /** Takes the row now being read as the one to keep (after a user's or a deliberate scroll). */
  record: () => void
  /** Puts the recorded row back at its recorded height; true when the scroll top was changed. */
  restore: () => boolean
}

export interface ReadingAnchorOptions {
  scroller: Ref<HTMLElement | null>
  /** False while the view follows its end or a programmatic scroll is still landing. */
  holds: () => boolean
  /** Height covered by the screen's header: rows under it are not being read. */
  coveredTop?: () => number
}

const ROW = '[data-row-id]'

export function readingAnchor(o: ReadingAnchorOptions): ReadingAnchor {
  let anchor: { id: string; top: number } | null = null

  function viewTop(el: HTMLElement): number {
    return el.getBoundingClientRect().top + (o.coveredTop?.() ?? 0)
  }

  // The first row whose top edge is in view (the one a reader's eye is on); a row taller than the
  // view stands in when no top edge is. Rows outside the view are never taken: rows between them and
  // the view may still change.
  function current(): { id: string; top: number } | null {
    const el = o.scroller.value
    if (!el || el.clientHeight === 0) return null
    const top = viewTop(el)
    const bottom = el.getBoundingClientRect().bottom
    let begun: { id: string; top: number } | null = null
    let crossing: { id: string; top: number } | null = null
    for (const row of el.querySelectorAll<HTMLElement>(ROW)) {
      const box = row.getBoundingClientRect()
      const id = row.dataset.rowId
      if (!id || box.height === 0 || box.bottom <= top || box.top >= bottom) continue
      const at = { id, top: box.top - top }
      if (at.top >= 0) {
        if (!begun || at.top < begun.top) begun = at
      } else crossing = at
    }
    return begun ?? crossing
  }

  function rowTop(el: HTMLElement, id: string): number | null {
    const row = el.querySelector<HTMLElement>(`[data-row-id="${CSS.escape(id)}"]`)
    return row ? row.getBoundingClientRect().top - viewTop(el) : null
  }

  function record() {
    anchor = o.holds() ? current() : null
  }

  function restore(): boolean {
    const el = o.scroller.value
    if (!anchor || !el || !o.holds()) {
      record()
      return false
    }
    const top = rowTop(el, anchor.id)
    if (top === null) {
      record()
      return false
    }
    const drift = top - anchor.top
    if (Math.abs(drift) < 0.5) return false
    const before = el.scrollTop
    el.scrollTop = before + drift
    // A move the scroller could not make in full (at its very top) leaves the row where it now is.
    if (Math.abs(el.scrollTop - before - drift) >= 1) record()
    return el.scrollTop !== before
  }

  return { current, record, restore }
}
