// Jumping to one message of the open channel: scroll to it when loaded, else have the chat store
// bring it in (its context) first. One attempt at a time; a newer jump or a switch cancels the older.
import { nextTick, ref } from 'vue'
import type { RevealResult } from '@/stores/chat/history'

/**
 * How long a jump keeps asking the list for its row. Time, not frames: on a busy machine the rows
 * merged for it are laid out late, however many frames pass meanwhile.
 */
export const JUMP_BUDGET_MS = 4000
/** Frames a reached row is watched for, in case the list's own settling scrolls it away again. */
export const HOLD_FRAMES = 12

export interface JumpList {
  scrollToMessage(id: string): boolean
}

const nextFrame = () => new Promise<void>((done) => requestAnimationFrame(() => done()))

export interface JumpOptions {
  channelId(): string
  list(): JumpList | null | undefined
  /** Is the message among the loaded ones. */
  loaded(id: string): boolean
  reveal(id: string, channelId: string, signal: AbortSignal): Promise<RevealResult>
  /** The row is in the list's view (a list may accept a scroll it then loses to its own layout). */
  inView?(id: string): boolean
  /** Toasts a catalogue key. */
  toast(key: string): void
  missingKey: string
  /** Waits one painted frame; tests hand in their own. */
  tick?: () => Promise<void>
  /** Milliseconds on a steady clock; tests hand in their own. */
  now?: () => number
}

export function jumpToMessage(options: JumpOptions) {
  const revealing = ref(false)
  const tick = options.tick ?? (() => nextTick().then(nextFrame))
  const now = options.now ?? (() => performance.now())
  let attempt: AbortController | null = null

  async function scrollWhenRendered(id: string, signal: AbortSignal): Promise<void> {
    const until = now() + JUMP_BUDGET_MS
    for (let first = true; first || now() < until; first = false) {
      if (!first) await tick()
      if (signal.aborted) return
      if (!options.list()?.scrollToMessage(id)) continue
      if (!options.inView) return
      if (await holds(id, signal)) return
    }
    if (!signal.aborted) console.warn('[chat] jumped to a message the list never rendered')
  }

  /** The row stays in view for a few frames (or the jump was cancelled meanwhile). */
  async function holds(id: string, signal: AbortSignal): Promise<boolean> {
    for (let frame = 0; frame < HOLD_FRAMES; frame++) {
      await tick()
      if (signal.aborted) return true
      if (!options.inView!(id)) return false
    }
    return true
  }

  async function jumpTo(id: string): Promise<void> {
    cancel()
    const channelId = options.channelId()
    if (!channelId || !id) return
    const mine = new AbortController()
    attempt = mine
    try {
      if (options.loaded(id)) return await scrollWhenRendered(id, mine.signal)
      revealing.value = true
      const outcome = await options.reveal(id, channelId, mine.signal)
      if (mine.signal.aborted || outcome === 'cancelled') return
      if (outcome === 'found') {
        // The list lays out the merged rows on the next render; asking before would scroll a stale list.
        await tick()
        if (mine.signal.aborted) return
        return await scrollWhenRendered(id, mine.signal)
      }
      if (outcome === 'exhausted') options.toast(options.missingKey)
      else if (outcome === 'offline') options.toast('errors.offline')
      else options.toast('chat.historyLoadFailed')
    } finally {
      if (attempt === mine) {
        attempt = null
        revealing.value = false
      }
    }
  }

  function cancel(): void {
    attempt?.abort()
    attempt = null
    revealing.value = false
  }

  return { revealing, jumpTo, cancel }
}
