import { getCurrentInstance, onUnmounted, toValue, watch, type MaybeRefOrGetter } from 'vue'
import { useConditionalBack } from '@/router/backComposables'

// Open overlays in opening order. Only the top-most one hears Escape, so a dialog over a sheet
// (or a menu inside it) closes alone; sheets and dialogs share one counted scroll lock.

interface OverlayLayer {
  onEscape: () => void
}

const layers: OverlayLayer[] = []
let lockCount = 0
let savedOverflow = ''

function onKeydown(event: KeyboardEvent): void {
  // Escape during IME composition cancels the composition, not the overlay.
  if (event.key !== 'Escape' || event.isComposing || event.keyCode === 229) return
  const top = layers[layers.length - 1]
  if (!top) return
  event.preventDefault()
  event.stopPropagation()
  top.onEscape()
}

export function pushOverlay(layer: OverlayLayer): void {
  if (layers.length === 0) window.addEventListener('keydown', onKeydown, true)
  layers.push(layer)
}

export function removeOverlay(layer: OverlayLayer): void {
  const index = layers.lastIndexOf(layer)
  if (index < 0) return
  layers.splice(index, 1)
  if (layers.length === 0) window.removeEventListener('keydown', onKeydown, true)
}

export function openOverlayCount(): number {
  return layers.length
}

/** Locks page scrolling until every holder has let go; the returned release is idempotent. */
export function lockBodyScroll(): () => void {
  if (lockCount === 0) {
    savedOverflow = document.body.style.overflow
    document.body.style.overflow = 'hidden'
  }
  lockCount++
  let released = false
  return () => {
    if (released) return
    released = true
    lockCount--
    if (lockCount === 0) document.body.style.overflow = savedOverflow
  }
}

export interface OverlayOptions {
  open: MaybeRefOrGetter<boolean>
  /** Escape and the back dispatcher */
  onBack: () => void
  lockScroll?: boolean
}

/** Registers an overlay while it is open: Escape order, back stack and (optionally) scroll lock. */
export function useOverlay(options: OverlayOptions): void {
  const layer: OverlayLayer = { onEscape: () => options.onBack() }
  let release: (() => void) | null = null
  let active = false

  const deactivate = () => {
    if (!active) return
    active = false
    removeOverlay(layer)
    release?.()
    release = null
  }

  watch(
    () => toValue(options.open),
    (open) => {
      if (open && !active) {
        active = true
        pushOverlay(layer)
        if (options.lockScroll) release = lockBodyScroll()
      } else if (!open) {
        deactivate()
      }
    },
    { immediate: true },
  )
  useConditionalBack(options.open, options.onBack)
  if (getCurrentInstance()) onUnmounted(deactivate)
}
