// Schedules per-message read marks for messages the user has had on screen, a few at a time, backing
// off on failures and giving a message up when the service refuses it for good. The chat screen and
// the thread view each run one over the chat store's `markRead`.
import { errorStatus, isNetworkError } from '@/services/api'

export interface MarkableMessage {
  id: string
  channel_id?: string | null
  sender_id?: string | null
  read_by?: readonly string[] | null
}

export interface ReadMarkerOptions {
  messages(): readonly MarkableMessage[]
  channelId(): string
  /** The screen is shown and the user is present (visible, focused, recent input). */
  canPost(): boolean
  /** The row was on screen; marks are never sent for rows the user did not see. */
  seen(id: string): boolean
  userId(): string
  teamId(): string
  /** Posts one mark and applies the own receipt (the chat store's `markRead`). */
  mark(message: string, channel: string): Promise<unknown>
  /** Already marked elsewhere (another screen showing the same message). */
  marked?(message: string): boolean
  tag: string
}

export const FIRST_DELAY_MS = 250
export const MAX_BACKOFF_MS = 30_000
export const MAX_IN_FLIGHT = 4
export const MAX_ATTEMPTS = 8
/** Marks one sweep may send; a large jump or a long unread stretch waits for the next sweep. */
export const MAX_PER_SWEEP = 40
const FINAL_STATUSES = new Set([401, 403, 404])

export function readMarker(options: ReadMarkerOptions) {
  const inFlight = new Set<string>()
  const failures = new Map<string, number>()
  const givenUp = new Set<string>()
  const done = new Set<string>()
  let consecutive = 0
  let timer: ReturnType<typeof setTimeout> | null = null
  let timerDue = 0
  let started = false
  let budget = 0

  function candidates(): MarkableMessage[] {
    const me = options.userId()
    return options
      .messages()
      .filter(
        (m) =>
          !!m.id &&
          !m.id.startsWith('local-') &&
          m.sender_id !== me &&
          !m.read_by?.includes(me) &&
          !inFlight.has(m.id) &&
          !givenUp.has(m.id) &&
          !done.has(m.id) &&
          !options.marked?.(m.id) &&
          options.seen(m.id),
      )
  }

  function schedule(delay: number) {
    const due = Date.now() + delay
    if (timer !== null && timerDue <= due) return
    if (timer !== null) clearTimeout(timer)
    timerDue = due
    timer = setTimeout(() => {
      timer = null
      fire()
    }, delay)
  }

  const backoff = () => Math.min(1000 * 2 ** (consecutive - 1), MAX_BACKOFF_MS)

  function fire() {
    if (!started || !options.canPost()) return
    const user = options.userId()
    const team = options.teamId()
    if (!user || !team) return
    const batch = candidates().slice(0, Math.max(0, Math.min(MAX_IN_FLIGHT - inFlight.size, budget)))
    budget -= batch.length
    for (const message of batch) void mark(message)
  }

  async function mark(message: MarkableMessage) {
    const channel = message.channel_id || options.channelId()
    inFlight.add(message.id)
    try {
      await options.mark(message.id, channel)
      consecutive = 0
      failures.delete(message.id)
      done.add(message.id)
    } catch (error) {
      console.warn(`${options.tag} mark read failed`, error)
      if (isNetworkError(error)) consecutive++
      else if (FINAL_STATUSES.has(errorStatus(error))) givenUp.add(message.id)
      else {
        const count = (failures.get(message.id) ?? 0) + 1
        failures.set(message.id, count)
        if (count >= MAX_ATTEMPTS) givenUp.add(message.id)
        consecutive++
      }
    } finally {
      inFlight.delete(message.id)
    }
    if (started && budget > 0 && candidates().length) schedule(consecutive === 0 ? FIRST_DELAY_MS : backoff())
  }

  function sweep() {
    if (!started || !options.canPost()) return
    consecutive = 0
    budget = MAX_PER_SWEEP
    schedule(FIRST_DELAY_MS)
  }

  function clearTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function reset() {
    clearTimer()
    failures.clear()
    givenUp.clear()
    done.clear()
    consecutive = 0
  }

  function start() {
    reset()
    started = true
    sweep()
  }

  function stop() {
    started = false
    clearTimer()
  }

  return { start, stop, reset, sweep }
}
