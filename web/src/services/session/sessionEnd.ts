// Ending a session: purge, wipe, keep the reason for the sign-in screen, reload at "/".
import { getPref, removePref, setPref } from '@/services/storage/keyValueStore'
import { PREF } from '@/services/storage/preferenceKeys'
import { wipeForSignOut } from '@/services/storage/userPrefs'
import { reloadAtRoot } from './pageReload'

export type SessionEndReason = 'removed' | 'teamDeleted'
const REASONS: readonly string[] = ['removed', 'teamDeleted']

let sessionEndedHook: (() => unknown) | null = null

export function onSessionEnded(hook: () => unknown): void {
  sessionEndedHook = hook
}

export async function storeSessionEndReason(reason: SessionEndReason): Promise<void> {
  await setPref(PREF.sessionEndReason, reason)
}

/** Answers a stored reason once. */
export async function takeSessionEndReason(): Promise<SessionEndReason | null> {
  const stored = await getPref(PREF.sessionEndReason)
  if (stored === null) return null
  await removePref(PREF.sessionEndReason)
  return REASONS.includes(stored) ? (stored as SessionEndReason) : null
}

/** Never returns normally: the page reloads and the caller gets "Unauthorized". */
export async function endSession(reason?: SessionEndReason): Promise<never> {
  try {
    await sessionEndedHook?.()
  } catch (error) {
    console.error('[session] session end handler failed', error)
  }
  try {
    await wipeForSignOut()
  } finally {
    // Stored after the wipe so that it survives it.
    if (reason) await storeSessionEndReason(reason).catch(() => undefined)
    reloadAtRoot()
  }
  throw new Error('Unauthorized')
}
