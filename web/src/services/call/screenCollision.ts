// Two participants who share their screens at nearly the same time end with one presenter: the
// newest wins, and of two shares started within 2 s of each other the identity that sorts first.
export const TIE_WINDOW_MS = 2_000

export type ShareState = 'off' | 'starting' | 'on'

/** Identities compare as strings, code unit by code unit. */
export const sortsBefore = (a: string, b: string) => a < b

export interface ScreenCollision {
  readonly state: ShareState
  starting(): void
  /** The own share went on; true when it must stop at once. */
  wentOn(now: number): boolean
  /** A remote participant published a share; true when the own share must stop. */
  remotePublished(identity: string, now: number): boolean
  off(): void
}

export function screenCollision(ownIdentity: () => string): ScreenCollision {
  let state: ShareState = 'off'
  let onSince = 0
  let remembered: { identity: string; at: number } | null = null
  return {
    get state() {
      return state
    },
    starting() {
      state = 'starting'
      remembered = null
    },
    wentOn(now) {
      state = 'on'
      onSince = now
      const remote = remembered
      remembered = null
      return !!remote && now - remote.at < TIE_WINDOW_MS && !sortsBefore(ownIdentity(), remote.identity)
    },
    remotePublished(identity, now) {
      if (state === 'starting') {
        remembered = { identity, at: now }
        return false
      }
      if (state !== 'on') return false
      const young = now - onSince < TIE_WINDOW_MS
      return !(young && sortsBefore(ownIdentity(), identity))
    },
    off() {
      state = 'off'
      remembered = null
    },
  }
}
