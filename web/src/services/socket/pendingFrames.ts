// Frames waiting for the service: a team's message frames are kept in its outbox from the moment
// they are sent; other frames are parked only while the socket is down. Frames of no team yet wait
// in memory until a team's socket opens. Every open sends again what the service has not answered.
import { clearAllOutboxes, clearOutbox, confirmInOutbox, enqueueOutbox, frameTempId, listOutbox, removeFromOutbox } from './outbox'

export type Frame = Record<string, unknown>

let memoryQueue: Frame[] = []

/** A message frame of a team, kept until the service answers it. */
export function keepFrame(team: string, frame: Frame): void {
  enqueueOutbox(team, frame).catch((error) => console.error('[ws] outbox write failed', error))
}

export function parkFrame(team: string | null, frame: Frame): void {
  memoryQueue.push(frame)
  if (team) moveQueueToOutbox(team)
}

/** Oldest first; the outbox's own chain keeps the order and the count. */
export function moveQueueToOutbox(team: string): void {
  const frames = memoryQueue
  memoryQueue = []
  for (const frame of frames) {
    enqueueOutbox(team, frame).catch((error) => console.error('[ws] outbox write failed', error))
  }
}

export function dropMemoryQueue(): void {
  memoryQueue = []
}

export async function discardParked(team: string | null): Promise<void> {
  memoryQueue = []
  if (team) await clearOutbox(team)
  await clearAllOutboxes()
}

/** A message the user discarded before the service saw it: its frame must never go out. */
export async function discardFrame(team: string | null, tempId: string): Promise<void> {
  memoryQueue = memoryQueue.filter((frame) => frameTempId(frame) !== tempId)
  if (team) await confirmInOutbox(team, tempId)
}

/**
 * The service answered a message of ours: stored it (its echo) or refused it (an error naming it,
 * which the chat store shows as failed for the user to retry). Either way the copy kept for resending
 * goes; a refused one would otherwise be refused again at every open. Answers the `temp_id` settled.
 */
export function settleAnswered(team: string | null, frame: { type: string; payload: Record<string, unknown> }): string | null {
  if (!team || (frame.type !== 'new_message' && frame.type !== 'error')) return null
  const tempId = frame.payload.temp_id
  if (typeof tempId !== 'string' || !tempId) return null
  confirmInOutbox(team, tempId).catch((error) => console.error('[ws] outbox write failed', error))
  return tempId
}

export interface FlushTarget {
  /** Still the same socket and the same team. */
  stillCurrent(): boolean
  send(frame: Frame): void
}

/**
 * Sends every stored item in order, then whatever was parked while it ran. Items stay stored until
 * the service answers them; a frame without a `temp_id` can never be confirmed and leaves once handed over.
 */
export async function flushOutbox(team: string, target: FlushTarget): Promise<void> {
  moveQueueToOutbox(team)
  const sent = new Set<string>()
  for (;;) {
    const items = (await listOutbox(team)).filter((item) => !sent.has(item.id))
    if (items.length === 0 || !target.stillCurrent()) return
    for (const item of items) {
      if (!target.stillCurrent()) return
      target.send(item.payload)
      sent.add(item.id)
      if (!frameTempId(item.payload)) await removeFromOutbox(team, item.id)
    }
  }
}
