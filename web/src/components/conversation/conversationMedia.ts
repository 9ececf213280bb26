// The download cache as the conversation view uses it. The downloads service plugs in here; until it
// does, nothing is cached and pictures load from their own addresses.
import { shallowRef, type ShallowRef } from 'vue'

export interface DownloadState {
  /** 0..100, or null while the size is unknown */
  percent: number | null
}

export interface QueuedDownload {
  url: string
  kind: 'thumbnail' | 'voice'
  type: string
  name: string
  priority: 'low'
}

export interface AutoDownloadOffer {
  url: string
  name: string
  type: string
  size?: number
  messageId: string
  thumbnailUrl?: string | null
}

export interface MediaFiles {
  /** Desktop and mobile shells keep local copies; the plain web does not. */
  hasLocalCaches(): boolean
  /** The page source of a cached copy, or null. */
  localCopy(url: string | null | undefined): string | null
  /** A cached copy that counts for this kind: thumbnails and images count any copy. */
  isCached(url: string, kind: 'picture' | 'file'): boolean
  isDownloading(url: string): boolean
  /** A signed address whose lifetime is over. */
  isExpired(url: string): boolean
  /** Download, save or install in progress for this address, or null. */
  transfer(url: string | null | undefined): DownloadState | null
  queue(download: QueuedDownload): void
  offerAutoDownload(offer: AutoDownloadOffer): void
}

const none: MediaFiles = {
  hasLocalCaches: () => false,
  localCopy: () => null,
  isCached: () => false,
  isDownloading: () => false,
  isExpired: () => false,
  transfer: () => null,
  queue: () => {},
  offerAutoDownload: () => {},
}

const current: ShallowRef<MediaFiles> = shallowRef(none)

export function registerMediaFiles(files: MediaFiles): void {
  current.value = files
}

export function mediaFiles(): MediaFiles {
  return current.value
}
