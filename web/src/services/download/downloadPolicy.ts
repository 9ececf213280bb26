// What is downloaded without being asked for, and how much the cache may hold.
import { PREF } from '@/services/storage/preferenceKeys'
import { downloadEnvironment } from './downloadEnvironment'

export const IMAGE_LIMIT_BYTES = 5242880
export const VIDEO_LIMIT_BYTES = 52428800
export const DEFAULT_CACHE_CAP_BYTES = 524288000
export const TTL_MS = 30 * 24 * 60 * 60 * 1000

export interface DownloadPolicy {
  imageLimitBytes: number
  videoLimitBytes: number
  cacheCapBytes: number
  autoDownloadOnMobileData: boolean
  ttlMs: number
  maxConcurrent: number
  maxAttempts: number
}

export async function cacheCap(): Promise<number> {
  const stored = Number(await downloadEnvironment().getPref(PREF.cacheCapBytes))
  return Number.isFinite(stored) && stored > 0 ? stored : DEFAULT_CACHE_CAP_BYTES
}

export const getCacheCap = cacheCap

export async function setCacheCap(bytes: number): Promise<void> {
  const whole = Math.max(0, Math.floor(Number(bytes) || 0))
  await downloadEnvironment().setPref(PREF.cacheCapBytes, String(whole))
}

export async function downloadPolicy(): Promise<DownloadPolicy> {
  return {
    imageLimitBytes: IMAGE_LIMIT_BYTES,
    videoLimitBytes: VIDEO_LIMIT_BYTES,
    cacheCapBytes: await cacheCap(),
    autoDownloadOnMobileData: (await downloadEnvironment().getPref(PREF.autoDownloadMobileData)) === 'true',
    ttlMs: TTL_MS,
    maxConcurrent: 3,
    maxAttempts: 3,
  }
}

export async function setAutoDownloadOnMobileData(on: boolean): Promise<void> {
  await downloadEnvironment().setPref(PREF.autoDownloadMobileData, on ? 'true' : 'false')
}

/** Why an automatic download is refused, or null when it may go ahead. */
export function autoDownloadRefusal(
  mimeType: string | null | undefined,
  size: number | null | undefined,
  policy: DownloadPolicy,
  connection: string,
): string | null {
  const type = mimeType ?? ''
  const video = type.startsWith('video/')
  if (!video && !type.startsWith('image/')) return 'not media'
  if (connection === 'cellular' && !policy.autoDownloadOnMobileData) return 'mobile data'
  // Without a size nothing tells how large it is: only an explicit open downloads it.
  if (typeof size !== 'number' || !Number.isFinite(size) || size < 0) return 'unknown size'
  if (size > (video ? policy.videoLimitBytes : policy.imageLimitBytes)) return 'too large'
  return null
}
