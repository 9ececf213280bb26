// A row's long press (500 ms, 8 px slop) and right click open its menu; a click selects it,
// unless it ends a press whose menu already opened.
export const PRESS_MS = 500
export const PRESS_SLOP = 8

export function pressMenu(onMenu: () => void, onSelect: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null
  let start = { x: 0, y: 0 }
  let fired = false

  function stop() {
    if (timer) clearTimeout(timer)
    timer = null
  }

  return {
    pointerdown(event: PointerEvent) {
      if (event.button !== 0) return
      stop()
      fired = false
      start = { x: event.clientX, y: event.clientY }
      timer = setTimeout(() => {
        timer = null
        fired = true
        onMenu()
      }, PRESS_MS)
    },
    pointermove(event: PointerEvent) {
      if (!timer) return
      if (Math.abs(event.clientX - start.x) > PRESS_SLOP || Math.abs(event.clientY - start.y) > PRESS_SLOP) stop()
    },
    stop,
    contextmenu(event: MouseEvent) {
      event.preventDefault()
      stop()
      onMenu()
    },
    click(event: MouseEvent) {
      // A keyboard activation carries no pointer (detail 0) and always selects.
      if (event.detail !== 0 && fired) {
        fired = false
        return
      }
      fired = false
      onSelect()
    },
  }
}
