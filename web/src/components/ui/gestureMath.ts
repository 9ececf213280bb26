export const PULL_TRIGGER = 64
export const PULL_RESISTANCE = 180
export const SLOP = 8

/** How far the refresh pill follows a finger that moved d pixels down. */
export function pullOffset(d: number): number {
  return d <= 0 ? 0 : (d * PULL_RESISTANCE) / (d + PULL_RESISTANCE)
}

/** The row index a held row would land on after moving `offset` pixels. */
export function reorderTarget(held: number, offset: number, rowHeight: number, count: number): number {
  const steps = rowHeight > 0 ? Math.round(offset / rowHeight) : 0
  return Math.min(count - 1, Math.max(0, held + steps))
}

/** How far a row that is not held moves while another is held over `target`. */
export function rowShift(index: number, held: number, target: number, rowHeight: number): number {
  if (target > held && index > held && index <= target) return -rowHeight
  if (target < held && index >= target && index < held) return rowHeight
  return 0
}

export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const next = items.slice()
  const [moved] = next.splice(from, 1)
  next.splice(to, 0, moved)
  return next
}

export interface ThumbMetrics {
  scrollTop: number
  visible: number
  total: number
}

/** Thumb size and position in a track, or null when there is too little to scroll. */
export function thumbGeometry(metrics: ThumbMetrics, track: number): { size: number; offset: number } | null {
  const { scrollTop, visible, total } = metrics
  if (visible <= 0 || total - visible < 0.5 * visible) return null
  const size = Math.max(32, Math.min(visible / total, 0.4) * track)
  const progress = Math.min(1, Math.max(0, scrollTop / (total - visible)))
  return { size, offset: (track - size) * progress }
}
