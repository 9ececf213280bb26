// The call controls step aside while pictures play: they hide a while after the last sign of use,
// stay while pointed at or keyboard-focused, and come back on a real pointer move.
import { onScopeDispose, ref, toValue, watch, type MaybeRefOrGetter } from 'vue'

export const CONTROLS_HIDE_MS = 4000
/** How far a pointer must move from where a tap hid the controls before they come back. */
export const SHOW_AGAIN_PX = 24

interface Point {
  x: number
  y: number
}

export interface AutoHideInputs {
  live: MaybeRefOrGetter<boolean>
  mediaOnStage: MaybeRefOrGetter<boolean>
  minimized: MaybeRefOrGetter<boolean>
}

function focusVisible(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false
  try {
    return target.matches(':focus-visible')
  } catch {
    return false
  }
}

export function useControlsAutoHide(inputs: AutoHideInputs) {
  const visible = ref(true)
  let hovering = false
  let keyboardFocus = false
  let hidePoint: Point | null = null
  let timer: ReturnType<typeof setTimeout> | null = null

  const armed = () => toValue(inputs.live) && toValue(inputs.mediaOnStage) && !toValue(inputs.minimized) && visible.value

  function stop(): void {
    if (timer) clearTimeout(timer)
    timer = null
  }
  function restart(): void {
    stop()
    if (!armed()) return
    timer = setTimeout(() => {
      timer = null
      if (armed() && !hovering && !keyboardFocus) hide(null)
    }, CONTROLS_HIDE_MS)
  }
  function hide(at: Point | null): void {
    hidePoint = at
    visible.value = false
  }
  function show(): void {
    hidePoint = null
    visible.value = true
  }
  const forgetMarks = () => {
    hovering = false
    keyboardFocus = false
  }

  watch(
    () => [toValue(inputs.live), toValue(inputs.mediaOnStage), toValue(inputs.minimized)] as const,
    ([live, media, minimized], [wasLive, hadMedia, wasMinimized]) => {
      const leftLive = wasLive && !live
      const minimizedNow = minimized && !wasMinimized
      if (leftLive || minimizedNow) forgetMarks()
      if (leftLive || minimizedNow || (hadMedia && !media)) show()
      restart()
    },
  )
  watch(visible, (shown) => {
    if (!shown) forgetMarks()
    restart()
  })
  onScopeDispose(stop)
  restart()

  return {
    visible,
    /** Any pointer move over the call screen; touch moves neither show nor keep the controls. */
    pointerMove(event: PointerEvent): void {
      if (event.pointerType === 'touch') return
      if (visible.value) return restart()
      if (!hidePoint || Math.hypot(event.clientX - hidePoint.x, event.clientY - hidePoint.y) >= SHOW_AGAIN_PX) show()
    },
    /** A tap on the stage's layer under the controls. */
    stageTap(event: MouseEvent): void {
      if (visible.value) hide({ x: event.clientX, y: event.clientY })
      else show()
    },
    controlsEnter(): void {
      hovering = true
      restart()
    },
    controlsLeave(): void {
      hovering = false
      restart()
    },
    controlsPointerDown: restart,
    controlsFocusIn(event: FocusEvent): void {
      keyboardFocus = focusVisible(event.target)
      restart()
    },
    controlsFocusOut(): void {
      keyboardFocus = false
      restart()
    },
  }
}
