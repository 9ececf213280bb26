import { mediaFiles } from './conversationMedia'
import { isTrustedMediaUrl } from './mediaHosts'
import { settledMediaAddress } from './mediaAddresses'

/** What an img or video element loads: the cached copy, else the address when it is one of ours. */
export function mediaSource(url: string | null | undefined): string | null {
  if (!url) return null
  const local = mediaFiles().localCopy(url)
  if (local) return local
  return isTrustedMediaUrl(url) ? settledMediaAddress(url) : null
}
