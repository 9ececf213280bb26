// Whether the program's window has focus, from the window's own focused state and its change
// events. Plugged into the lifecycle module as its focus source.
import { listen } from '@/services/platform/bridge'
import { isDesktop } from '@/services/platform/platformDetect'
import { useWindowFocusSource, type WindowFocusSource } from '@/services/lifecycle/windowFocus'
import { windowCommand } from './windowCommands'

export const FOCUS_EVENT = 'window-focus-changed'

let focused = true
let started = false
const listeners = new Set<(focused: boolean) => void>()

function setFocused(next: boolean): void {
  focused = next
  for (const listener of [...listeners]) {
    try {
      listener(next)
    } catch (error) {
      console.error('[desktop-notifications] focus listener failed', error)
    }
  }
}

/** Once per run; a failed start clears the flag so a later call tries again. */
export async function startFocusTracking(): Promise<void> {
  if (started || !isDesktop()) return
  started = true
  try {
    focused = await windowCommand<boolean>('is_focused')
    await listen<boolean>(FOCUS_EVENT, (event) => setFocused(event.payload === true))
  } catch (error) {
    started = false
    console.error('[desktop-notifications] focus tracking failed', error)
  }
}

export function isWindowFocused(): boolean {
  return isDesktop() ? focused : true
}

export function onWindowFocusChange(listener: (focused: boolean) => void): () => void {
  listeners.add(listener)
  return () => listeners.delete(listener)
}

export const desktopFocusSource: WindowFocusSource = {
  start: startFocusTracking,
  isWindowFocused,
  onWindowFocusChange,
}

if (isDesktop()) useWindowFocusSource(desktopFocusSource)

/** Tests only: back to the state of a fresh page. */
export function resetFocusTracking(): void {
  focused = true
  started = false
  listeners.clear()
}
