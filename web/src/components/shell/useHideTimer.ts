import { onUnmounted, watch, type WatchSource } from 'vue'

/** Calls hide `duration()` ms after the last change of the watched values while shown. */
export function useHideTimer(sources: WatchSource[], shown: () => boolean, duration: () => number, hide: () => void): void {
  let timer: ReturnType<typeof setTimeout> | null = null
  const clear = () => {
    if (timer) clearTimeout(timer)
    timer = null
  }
  watch(
    sources,
    () => {
      clear()
      if (shown()) timer = setTimeout(hide, duration())
    },
    { immediate: true },
  )
  onUnmounted(clear)
}
