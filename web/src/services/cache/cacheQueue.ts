// One runner, two lanes: every cache operation is a job that answers its default instead of failing.
import type { SqliteConnection, StatementGuard } from './sqliteDriver'

export type Lane = 'normal' | 'high'
export type JobBody<T> = (conn: SqliteConnection, guard: StatementGuard) => Promise<T>

export const OPERATION_LIMIT_MS = 4000
export const HIGH_LANE_RUN = 8

/** What the queue needs from the cache's lifecycle. */
export interface QueueHost {
  /** False on the plain web and while the cache is disabled. */
  usable(): boolean
  /** Waits for an open in progress; null when there is no connection. */
  connection(): Promise<SqliteConnection | null>
  /** A timed-out job still holds the connection after a further time limit. */
  stuck(): void
}

interface Job {
  lane: Lane
  run: (conn: SqliteConnection, guard: StatementGuard) => Promise<unknown>
  fallback: unknown
  settle: (value: unknown) => void
}

const waiting: Job[] = []
let running = false
let highInRow = 0
let orderedPending = 0
/** The body of a timed-out job that has not finished; the next job starts only after it. */
let unsettled: Promise<void> | null = null
let host: QueueHost = {
  usable: () => false,
  connection: async () => null,
  stuck: () => undefined,
}

export function attachQueueHost(next: QueueHost): void {
  host = next
}

export function enqueue<T>(lane: Lane, body: JobBody<T>, fallback: T): Promise<T> {
  return new Promise<T>((resolve) => {
    waiting.push({ lane, run: body, fallback, settle: resolve as (value: unknown) => void })
    if (!running) void drain()
  })
}

/** A delete or wipe: message reads asked for while it waits are steered behind it. */
export async function enqueueOrdered<T>(body: JobBody<T>, fallback: T): Promise<T> {
  orderedPending++
  try {
    return await enqueue('normal', body, fallback)
  } finally {
    orderedPending--
  }
}

export function messageReadLane(): Lane {
  return orderedPending > 0 ? 'normal' : 'high'
}

function pick(): Job {
  let index = 0
  if (highInRow < HIGH_LANE_RUN) {
    const high = waiting.findIndex((job) => job.lane === 'high')
    if (high >= 0) index = high
  }
  const [job] = waiting.splice(index, 1)
  highInRow = job.lane === 'high' ? highInRow + 1 : 0
  return job
}

async function drain(): Promise<void> {
  running = true
  while (waiting.length > 0) await runJob(pick())
  running = false
}

const TIMED_OUT = Symbol('timed out')

function timer(ms: number): { done: Promise<typeof TIMED_OUT>; cancel: () => void } {
  let handle: ReturnType<typeof setTimeout>
  const done = new Promise<typeof TIMED_OUT>((resolve) => {
    handle = setTimeout(() => resolve(TIMED_OUT), ms)
  })
  return { done, cancel: () => clearTimeout(handle) }
}

async function runJob(job: Job): Promise<void> {
  if (!host.usable()) return job.settle(job.fallback)
  const conn = await host.connection()
  if (!conn || !host.usable()) return job.settle(job.fallback)

  const abort = new AbortController()
  const before = unsettled
  const work = (async () => {
    if (before) await before
    if (abort.signal.aborted) throw new Error('cancelled before it started')
    return job.run(conn, { signal: abort.signal })
  })()
  const clock = timer(OPERATION_LIMIT_MS)
  const outcome = await Promise.race([
    work.then(
      (value) => ({ value }),
      (error: unknown) => ({ error }),
    ),
    clock.done,
  ])
  clock.cancel()
  if (outcome === TIMED_OUT) {
    console.warn(`[messageCache] operation timed out after ${OPERATION_LIMIT_MS}ms`)
    abort.abort()
    watchUnsettled(work)
    return job.settle(job.fallback)
  }
  if ('error' in outcome) {
    console.warn('[messageCache]', String(outcome.error))
    return job.settle(job.fallback)
  }
  job.settle(outcome.value)
}

// The cancelled body stops at its next statement and rolls back; until then it owns the connection.
function watchUnsettled(work: Promise<unknown>): void {
  const settled = work.then(
    () => undefined,
    () => undefined,
  )
  unsettled = settled
  const limit = timer(OPERATION_LIMIT_MS)
  void Promise.race([settled, limit.done]).then((result) => {
    limit.cancel()
    if (unsettled !== settled) return
    if (result === TIMED_OUT) host.stuck()
    else unsettled = null
  })
}

/** Forgets a stuck body so a re-opened connection starts clean. */
export function releaseUnsettled(): void {
  unsettled = null
}
