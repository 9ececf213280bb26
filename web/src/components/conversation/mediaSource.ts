import { mediaFiles } from './conversationMedia'
import { isTrustedMediaUrl } from './mediaHosts'

/** What an img or video element loads: the cached copy, else the address when it is one of ours. */
export function mediaSource(url: string | null | undefined): string | null {
  if (!url) return null
  return mediaFiles().localCopy(url) ?? (isTrustedMediaUrl(url) ? url : null)
}
