// The self-view can be dragged anywhere over the call and settles in the corner nearest to where it
// was let go; a press that did not move far is a click.
import { ref } from 'vue'

export type Corner = 'top-left' | 'top-right' | 'bottom-left' | 'bottom-right'

/** A pointer must move this far from where it went down before a press becomes a drag. */
export const DRAG_START_PX = 6
export const SNAP_MS = 220
export const SNAP_EASING = 'cubic-bezier(0.22, 0.61, 0.36, 1)'

interface Box {
  left: number
  top: number
  width: number
  height: number
}

/** The corner of `field` nearest to the centre of `tile`, by which half of the field the centre lies in. */
export function nearestCorner(tile: Box, field: Box): Corner {
  const x = tile.left + tile.width / 2
  const y = tile.top + tile.height / 2
  const vertical = y > field.top + field.height / 2 ? 'bottom' : 'top'
  const horizontal = x > field.left + field.width / 2 ? 'right' : 'left'
  return `${vertical}-${horizontal}`
}

/**
 * Pointer handling for the self-view. `field` answers the box the tile may settle in; `click` runs
 * for a press that was not a drag.
 */
export function useCornerDrag(field: () => Box | null, click: () => void) {
  const corner = ref<Corner>('top-right')
  const offset = ref<{ x: number; y: number } | null>(null)
  let start: { id: number; x: number; y: number } | null = null
  let dragging = false

  function down(event: PointerEvent): void {
    if (event.button !== 0) return
    start = { id: event.pointerId, x: event.clientX, y: event.clientY }
    dragging = false
    ;(event.currentTarget as Element | null)?.setPointerCapture?.(event.pointerId)
  }

  function move(event: PointerEvent): void {
    if (!start || event.pointerId !== start.id) return
    const dx = event.clientX - start.x
    const dy = event.clientY - start.y
    if (!dragging && Math.hypot(dx, dy) <= DRAG_START_PX) return
    dragging = true
    offset.value = { x: dx, y: dy }
  }

  function up(event: PointerEvent): void {
    if (!start || event.pointerId !== start.id) return
    start = null
    if (!dragging) return click()
    dragging = false
    const element = event.currentTarget as HTMLElement | null
    const box = field()
    const dropped = element?.getBoundingClientRect()
    offset.value = null
    if (!element || !box || !dropped) return
    corner.value = nearestCorner(dropped, box)
    // Glide from where it was dropped to its corner once the corner's place is laid out.
    requestAnimationFrame(() => {
      const settled = element.getBoundingClientRect()
      const from = `translate(${dropped.left - settled.left}px, ${dropped.top - settled.top}px)`
      element.animate?.([{ transform: from }, { transform: 'none' }], { duration: SNAP_MS, easing: SNAP_EASING })
    })
  }

  function cancel(): void {
    start = null
    dragging = false
    offset.value = null
  }

  return { corner, offset, down, move, up, cancel }
}
