// Keeps the row being read where it is on screen while rows above it change: older history coming
// in, estimates replaced by measured heights, pictures finishing. A view sitting at its end keeps its
// distance from the end instead, so older rows merged in front (a catch-up after the window was
// away) never lift it off the newest messages. One corrector only, working from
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

/** What is held in place: the row being read, the view's distance from its end, or nothing. */
export type KeptPlace = 'row' | 'end' | null

export interface ReadingAnchorOptions {
  scroller: Ref<HTMLElement | null>
  keeps: () => KeptPlace
  /** Height covered by the screen's header: rows under it are not being read. */
  coveredTop?: () => number
  /** Height of the rows after this drawn one, drawn or not (the list's own sizes). */
  heightBelow?: (row: HTMLElement) => number
}

/**
 * Nothing while the view is pinned to its end (that keeps itself there) or a programmatic scroll is
 * still landing; the end while the view sits near it; else the row being read.
 */
export function placeToKeep(view: { pinned: boolean; landing: boolean; nearEnd: boolean }): KeptPlace {
  if (view.pinned || view.landing) return null
  return view.nearEnd ? 'end' : 'row'
}

type Kept = { kind: 'row'; id: string; top: number } | { kind: 'end'; distance: number }

const ROW = '[data-row-id]'

export function readingAnchor(o: ReadingAnchorOptions): ReadingAnchor {
  let anchor: Kept | null = null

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

  // From the view's bottom to the newest row's bottom, counted from the lowest row drawn: the sizer
  // may be held taller than its rows for a while after a prepend, so the scroller's own height is
  // not the list's end; and once older rows come in front, the rows drawn at the same scroll top are
  // older ones, the newest no longer among them.
  function distanceFromEnd(el: HTMLElement): number | null {
    let lowest: { row: HTMLElement; bottom: number } | null = null
    for (const row of el.querySelectorAll<HTMLElement>(ROW)) {
      const bottom = row.getBoundingClientRect().bottom
      if (!lowest || bottom > lowest.bottom) lowest = { row, bottom }
    }
    if (!lowest) return null
    return lowest.bottom + (o.heightBelow?.(lowest.row) ?? 0) - el.getBoundingClientRect().bottom
  }

  function record() {
    const el = o.scroller.value
    const keeps = o.keeps()
    if (!keeps || !el || el.clientHeight === 0) {
      anchor = null
      return
    }
    if (keeps === 'end') {
      const distance = distanceFromEnd(el)
      anchor = distance === null ? null : { kind: 'end', distance }
      return
    }
    const row = current()
    anchor = row ? { kind: 'row', ...row } : null
  }

  // How far the kept row or end has moved away from where it was recorded.
  function driftOf(el: HTMLElement, kept: Kept): number | null {
    if (kept.kind === 'end') {
      const distance = distanceFromEnd(el)
      return distance === null ? null : distance - kept.distance
    }
    const top = rowTop(el, kept.id)
    return top === null ? null : top - kept.top
  }

  function restore(): boolean {
    const el = o.scroller.value
    if (!anchor || !el || el.clientHeight === 0 || o.keeps() !== anchor.kind) {
      record()
      return false
    }
    const drift = driftOf(el, anchor)
    if (drift === null) {
      record()
      return false
    }
    if (Math.abs(drift) < 0.5) return false
    const before = el.scrollTop
    el.scrollTop = before + drift
    // A move the scroller could not make in full (at its very top or end) keeps what is now there.
    if (Math.abs(el.scrollTop - before - drift) >= 1) record()
    return el.scrollTop !== before
  }

  return { current, record, restore }
}
