// The strip's zoom levels, the wheel's meaning and the scroll that keeps the content under an anchor.

export const MIN_SCALE = 0.4
export const MAX_SCALE = 1.5
export const ZOOM_STEPS = [0.4, 0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5] as const
export const ZOOM_ANIMATION_MS = 240
const WHEEL_STEP_DELTA = 50
const SAME = 0.001

export const clampScale = (scale: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, scale))

export const easeOutCubic = (progress: number) => 1 - (1 - progress) ** 3

/** The next step strictly above (+1) or below (−1) the scale, or the end of the range when none is left. */
export function stepScale(from: number, direction: 1 | -1): number {
  if (direction > 0) return ZOOM_STEPS.find((step) => step > from + SAME) ?? MAX_SCALE
  return [...ZOOM_STEPS].reverse().find((step) => step < from - SAME) ?? MIN_SCALE
}

/** The scrollLeft after a scale change that keeps the content under `anchorX` where it was. */
export function anchoredScrollLeft(view: { scrollLeft: number; left: number }, anchorX: number, from: number, to: number): number {
  const content = (view.scrollLeft + anchorX - view.left) / from
  return content * to - (anchorX - view.left)
}

export type WheelZoom = { kind: 'step'; direction: 1 | -1 } | { kind: 'set'; scale: number } | null

/** What a Ctrl+wheel turn does: line and page deltas and large pixel deltas step, small ones scale smoothly. */
export function wheelZoom(wheel: { deltaY: number; deltaMode: number }, scale: number): WheelZoom {
  if (wheel.deltaY === 0) return null
  if (wheel.deltaMode !== 0 || Math.abs(wheel.deltaY) >= WHEEL_STEP_DELTA) return { kind: 'step', direction: wheel.deltaY < 0 ? 1 : -1 }
  return { kind: 'set', scale: scale * Math.exp(-0.01 * wheel.deltaY) }
}
