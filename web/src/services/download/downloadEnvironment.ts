// What the download cache needs from the program it runs in; tests replace any piece.
import { API_BASE } from '@/services/api/apiBase'
import { isCacheDisabled, wasWipedForIdentity } from '@/services/cache/messageCache'
import { connectionType, isNetworkOnline } from '@/services/lifecycle/networkStatus'
import { Channel, convertFileSrc, invoke } from '@/services/platform/bridge'
import { isNotWeb } from '@/services/platform/platformDetect'
import { getPref, removePref, setPref } from '@/services/storage/keyValueStore'
import { admittedDownloadUrl } from './downloadHosts'
import type { FileStore } from './fileStore'

export interface DownloadEnvironment {
  /** False on the plain web: nothing is cached there. */
  keepsFiles(): boolean
  loadStore(): Promise<FileStore>
  isOnline(): boolean
  connectionType(): string
  now(): number
  random(): number
  /** Addresses the cache may fetch: the service's own hosts over http(s). */
  admitted(url: string): boolean
  wasWipedForIdentity(): boolean
  isCacheDisabled(): boolean
  getPref(key: string): Promise<string | null>
  setPref(key: string, value: string): Promise<void>
  removePref(key: string): Promise<void>
}

const defaults: DownloadEnvironment = {
  keepsFiles: isNotWeb,
  loadStore: async () => {
    const { createDesktopFileStore } = await import('./desktopFileStore')
    return createDesktopFileStore({ invoke, channel: () => new Channel(), fileSrc: convertFileSrc })
  },
  isOnline: isNetworkOnline,
  connectionType,
  now: () => Date.now(),
  random: Math.random,
  admitted: (url) => admittedDownloadUrl(url, API_BASE),
  wasWipedForIdentity,
  isCacheDisabled,
  getPref,
  setPref,
  removePref,
}

let current: DownloadEnvironment = defaults

export function configureDownloads(next: Partial<DownloadEnvironment>): void {
  current = { ...current, ...next }
}

export function downloadEnvironment(): DownloadEnvironment {
  return current
}
