// A drafted direct message becomes a real conversation before the first file is sent into it.
import { isNetworkError } from '@/services/api/apiErrors'

export interface DraftChannels {
  isDraftDirect: boolean
  ensureActiveChannel(): Promise<string>
}

/** Answers whether a send may go ahead now; a failure is told to the user and stops it. */
export function directDraft(channels: DraftChannels, notify: (key: string) => void): () => Promise<boolean> {
  return async () => {
    if (!channels.isDraftDirect) return true
    try {
      return !!(await channels.ensureActiveChannel())
    } catch (error) {
      console.warn('[chat] could not open the conversation', error)
      notify(isNetworkError(error) ? 'errors.offline' : 'dm.openFailed')
      return false
    }
  }
}
