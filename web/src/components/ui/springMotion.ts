import { getCurrentInstance, onMounted, onUnmounted, onUpdated, ref, shallowRef, type CSSProperties } from 'vue'

function trimDecimals(value: number): string {
  return String(Number(value.toFixed(3)))
}

/** Overshoot shrinks with distance so short hops spring and long glides stay calm. */
export function springEasing(distance: number): string {
  const y = Math.min(1.56, 1 + Math.sqrt(7 / distance / 0.315))
  return `cubic-bezier(0.34, ${trimDecimals(y)}, 0.64, 1)`
}

export function springDuration(distance: number): string {
  return `${Math.round(Math.min(380, 210 + 0.57 * distance))}ms`
}

export interface IndicatorBox {
  left: number
  width: number
}

export interface SlidingIndicatorOptions {
  track: () => HTMLElement | null | undefined
  target: () => HTMLElement | null | undefined
  from?: () => IndicatorBox | null | undefined
}

/** A highlight that glides between tabs or chips with a distance-dependent spring. */
export function slidingIndicator(options: SlidingIndicatorOptions) {
  const visible = ref(false)
  const style = shallowRef<CSSProperties>({})
  const box = shallowRef<IndicatorBox | null>(null)
  let applied: IndicatorBox | null = null
  let measuredOnce = false
  let gliding = false
  let observer: ResizeObserver | null = null
  let observedTarget: HTMLElement | null = null

  const apply = (next: IndicatorBox) => {
    const distance = applied
      ? Math.max(Math.abs(next.left - applied.left), Math.abs(next.left + next.width - (applied.left + applied.width)))
      : 0
    const css: CSSProperties = { width: `${next.width}px`, transform: `translateX(${next.left}px)` }
    if (distance > 0) {
      css.transitionDuration = springDuration(distance)
      css.transitionTimingFunction = springEasing(distance)
    }
    style.value = css
    applied = next
  }

  const measure = () => {
    const track = options.track()
    const target = options.target()
    if (!track || !target || target.offsetWidth <= 0) {
      visible.value = false
      return
    }
    const measured = { left: target.offsetLeft, width: target.offsetWidth }
    box.value = measured
    if (!measuredOnce) {
      measuredOnce = true
      const start = options.from?.()
      if (start && (start.left !== measured.left || start.width !== measured.width)) {
        apply(start)
        visible.value = true
        gliding = true
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            gliding = false
            if (box.value) apply(box.value)
          }),
        )
        return
      }
    }
    visible.value = true
    if (!gliding) apply(measured)
  }

  const observe = () => {
    const target = options.target() ?? null
    if (target === observedTarget && observer) return
    observedTarget = target
    if (typeof ResizeObserver !== 'undefined') {
      observer ??= new ResizeObserver(() => measure())
      observer.disconnect()
      const track = options.track()
      if (track) observer.observe(track)
      if (target) observer.observe(target)
    }
    measure()
  }

  if (getCurrentInstance()) {
    onMounted(observe)
    onUpdated(observe)
    onUnmounted(() => observer?.disconnect())
  }

  return { visible, style, box, measure }
}
