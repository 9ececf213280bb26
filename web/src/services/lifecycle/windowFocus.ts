// Where the lifecycle learns whether the program's window has focus. The desktop notifications
// module owns the real tracking and plugs it in with `useWindowFocusSource`; until then the page's
// own focus and blur events stand in (they follow the toplevel window in the web view).

export interface WindowFocusSource {
  start(): void | Promise<void>
  isWindowFocused(): boolean
  onWindowFocusChange(listener: (focused: boolean) => void): () => void
}

const pageFocus: WindowFocusSource = {
  start: () => undefined,
  isWindowFocused: () => (typeof document === 'undefined' ? true : document.hasFocus()),
  onWindowFocusChange(listener) {
    const onFocus = () => listener(true)
    const onBlur = () => listener(false)
    window.addEventListener('focus', onFocus)
    window.addEventListener('blur', onBlur)
    return () => {
      window.removeEventListener('focus', onFocus)
      window.removeEventListener('blur', onBlur)
    }
  },
}

let source: WindowFocusSource = pageFocus

export function useWindowFocusSource(next: WindowFocusSource): void {
  source = next
}

export function windowFocusSource(): WindowFocusSource {
  return source
}
