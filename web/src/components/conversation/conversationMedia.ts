// The download cache as the conversation view uses it: one small surface over the downloads service,
// which the prefetch's tests replace.
import { autoDownload, prefetchFile } from '@/services/download/downloads'
import { downloadEnvironment } from '@/services/download/downloadEnvironment'
import { downloadPercent, isDownloadActive, localSourceFor, playableLocalSource } from '@/services/download/downloadState'
import { isPresignedExpired } from '@/services/upload/presignedExpiry'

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

const downloads: MediaFiles = {
  hasLocalCaches: () => downloadEnvironment().keepsFiles(),
  localCopy: (url) => localSourceFor(url) ?? null,
  // A copy served through the local-file scheme does not play in media elements.
  isCached: (url, kind) => !!(kind === 'picture' ? localSourceFor(url) : playableLocalSource(url)),
  isDownloading: (url) => isDownloadActive(url),
  isExpired: (url) => isPresignedExpired(url),
  transfer: (url) => (isDownloadActive(url) ? { percent: downloadPercent(url) ?? null } : null),
  queue: (d) => void prefetchFile(d.url, { kind: d.kind, name: d.name, mimeType: d.type, priority: d.priority }),
  offerAutoDownload: (o) => void autoDownload(o.url, o.name, o.type, o.size, o.messageId, o.thumbnailUrl),
}

export function mediaFiles(): MediaFiles {
  return downloads
}
