// The hold, slide and lock gesture of the record button, apart from the DOM: what each pointer step
// tells the composer.
import { CANCEL_DISTANCE_PX, LOCK_DISTANCE_PX } from '@/services/voice/voiceRules'

export type GestureEvent =
  | ['start']
  | ['stop']
  | ['cancel']
  | ['lock']
  | ['cancel-intent', boolean]
  | ['cancel-progress', number]

export interface GestureView {
  recording(): boolean
  locked(): boolean
}

export function createRecorderGesture(view: GestureView, emit: (event: GestureEvent) => void) {
  let origin: { x: number; y: number } | null = null
  let intent = false
  const offset = { x: 0, y: 0 }

  function down(x: number, y: number): void {
    if (view.locked()) return
    origin = { x, y }
    offset.x = 0
    offset.y = 0
    intent = false
    if (!view.recording()) emit(['start'])
  }

  function move(x: number, y: number): void {
    if (!origin || !view.recording() || view.locked()) return
    const dx = x - origin.x
    const dy = y - origin.y
    if (dy <= -LOCK_DISTANCE_PX) {
      origin = null
      offset.x = 0
      offset.y = 0
      intent = false
      emit(['cancel-intent', false])
      emit(['cancel-progress', 0])
      emit(['lock'])
      return
    }
    offset.x = Math.min(0, Math.max(-CANCEL_DISTANCE_PX, dx))
    offset.y = Math.min(0, Math.max(-LOCK_DISTANCE_PX, dy))
    emit(['cancel-progress', Math.min(1, Math.max(0, -dx) / CANCEL_DISTANCE_PX)])
    const now = dx <= -CANCEL_DISTANCE_PX
    if (now !== intent) {
      intent = now
      emit(['cancel-intent', now])
    }
  }

  function end(cancelled: boolean): void {
    const held = origin !== null && !view.locked()
    origin = null
    offset.x = 0
    offset.y = 0
    if (!held) return
    emit([cancelled || intent ? 'cancel' : 'stop'])
    intent = false
  }

  return {
    offset,
    down,
    move,
    up: () => end(false),
    cancel: () => end(true),
  }
}
