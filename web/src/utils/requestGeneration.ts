// Guards a load against its own late answer: a load takes a ticket when it starts and applies its
// result only while the ticket is current. A ticket goes stale when the scope it was taken for
// (a team, a channel) is no longer the current one, or when the guard is invalidated (a reset,
// sign-out, or a newer load that replaces this one).

export interface RequestTicket<K> {
  /** The scope (team id, channel id...) that was current when the load started. */
  readonly scope: K
  /** True while the scope is still current and nothing invalidated the guard since. */
  isCurrent(): boolean
}

export interface RequestGeneration<K> {
  /** Starts a load for the scope that is current now. */
  begin(): RequestTicket<K>
  /** Starts a load and makes every earlier ticket of this guard stale (latest load wins). */
  beginLatest(): RequestTicket<K>
  /** Makes every ticket taken so far stale. */
  invalidate(): void
  /** Runs `apply` with the answer only if the ticket is still current; says whether it ran. */
  applyIfCurrent<T>(ticket: RequestTicket<K>, value: T, apply: (value: T) => void): boolean
}

export function createRequestGeneration<K>(currentScope: () => K): RequestGeneration<K> {
  let generation = 0

  const ticketFor = (scope: K, taken: number): RequestTicket<K> => ({
    scope,
    isCurrent: () => taken === generation && Object.is(currentScope(), scope),
  })

  return {
    begin: () => ticketFor(currentScope(), generation),
    beginLatest: () => ticketFor(currentScope(), ++generation),
    invalidate: () => {
      generation++
    },
    applyIfCurrent(ticket, value, apply) {
      if (!ticket.isCurrent()) return false
      apply(value)
      return true
    },
  }
}
