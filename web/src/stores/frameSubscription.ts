// One socket listener per store, however many screens subscribe: the first subscriber registers it,
// the last remover takes it away.
import { onSocketMessage } from '@/services/socket/teamSocket'
import type { ServerFrame } from '@/services/socket/socketFrames'

export function sharedFrameListener(handle: (frame: ServerFrame) => void): () => () => void {
  let subscribers = 0
  let remove: (() => void) | null = null
  return () => {
    subscribers++
    remove ??= onSocketMessage(handle)
    let removed = false
    return () => {
      if (removed) return
      removed = true
      subscribers--
      if (subscribers === 0 && remove) {
        remove()
        remove = null
      }
    }
  }
}

/** Frames that came in broken are dropped with one line, never thrown. */
export function ignoreFrame(type: string, why: string): void {
  console.warn(`[ws] ignored ${type}: ${why}`)
}
