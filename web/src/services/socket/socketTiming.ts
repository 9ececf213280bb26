// Timings of the team socket, in milliseconds.

export const HEARTBEAT_MS = 30_000
export const PONG_WAIT_MS = 10_000
/** A heartbeat tick this late means the page was suspended. */
export const STALE_TICK_MS = 2 * HEARTBEAT_MS
export const PROBE_WAIT_MS = 3_000
/** A message not answered within this long on an open socket makes the socket prove itself. */
export const ECHO_WAIT_MS = 3_000
export const FIRST_RECONNECT_MS = 1_000
export const RECONNECT_CAP_MS = 30_000
/** Mobile shell only: the desktop keeps the socket open while the window is hidden. */
export const BACKGROUND_CLOSE_MS = 10_000
/** Seconds of validity a token needs to open a socket without a refresh first. */
export const TOKEN_MARGIN_S = 60

export function nextBackoff(current: number): number {
  return Math.min(current * 2, RECONNECT_CAP_MS)
}
