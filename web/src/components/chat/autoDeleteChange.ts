// One auto-delete change per channel at a time, across every menu that offers it.
import { errorMessage, isNetworkError } from '@/services/api'
import type { Translate } from '@/utils/text/translate'

export const AUTO_DELETE_PERIODS: readonly (number | null)[] = [null, 86400, 604800, 2592000]

const inFlight = new Set<string>()

export interface AutoDeleteDeps {
  current(): number | null | undefined
  update(fields: { auto_delete_secs: number | null }): Promise<unknown>
  notify(text: string): void
  t: Translate
}

/** Answers whether a request was made. The channel keeps its period until the service answers. */
export async function changeAutoDelete(channelId: string, value: number | null, deps: AutoDeleteDeps): Promise<boolean> {
  if (inFlight.has(channelId) || (deps.current() ?? null) === value) return false
  inFlight.add(channelId)
  try {
    await deps.update({ auto_delete_secs: value })
  } catch (error) {
    deps.notify(isNetworkError(error) ? deps.t('errors.offline') : errorMessage(error) || deps.t('channels.autoDeleteFailed'))
  } finally {
    inFlight.delete(channelId)
  }
  return true
}
