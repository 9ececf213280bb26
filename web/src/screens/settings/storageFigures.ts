// What the storage panel shows, worked out from the cache's figures: the usage bar, the cap choices
// and the breakdown by kind of file.
export const MIB = 1024 * 1024
export const CAP_CHOICES_MIB = [250, 500, 1024] as const
/** Above this share of the cap the bar turns to the danger colour. */
export const DANGER_SHARE = 0.9
export const REFRESH_DELAY_MS = 1000

export type StorageGroup = 'photos' | 'videos' | 'voice' | 'documents'
export const GROUP_ORDER: readonly StorageGroup[] = ['photos', 'videos', 'voice', 'documents']

export function capLabel(mib: number): string {
  return mib >= 1024 ? `${mib / 1024} GB` : `${mib} MB`
}

/** The choice the cap equals once rounded to whole MiB; none for any other cap. */
export function pressedChoice(capBytes: number): number | null {
  const mib = Math.round(capBytes / MIB)
  return (CAP_CHOICES_MIB as readonly number[]).includes(mib) ? mib : null
}

export function usageBar(used: number, cap: number): { percent: number; danger: boolean } {
  const share = cap > 0 ? used / cap : used > 0 ? Infinity : 0
  return { percent: Math.min(100, Math.max(0, share * 100)), danger: share > DANGER_SHARE }
}

export function groupOf(mimeType: string | null | undefined): StorageGroup {
  const type = String(mimeType ?? '').toLowerCase()
  if (type.startsWith('image/')) return 'photos'
  if (type.startsWith('video/')) return 'videos'
  if (type.startsWith('audio/')) return 'voice'
  return 'documents'
}

export interface GroupTotal {
  group: StorageGroup
  count: number
  bytes: number
}

/** One total per group that has files, in the fixed group order. */
export function breakdown(files: ReadonlyArray<{ mimeType: string; size: number }>): GroupTotal[] {
  const totals = new Map<StorageGroup, GroupTotal>()
  for (const file of files) {
    const group = groupOf(file.mimeType)
    const total = totals.get(group) ?? { group, count: 0, bytes: 0 }
    total.count++
    total.bytes += Number.isFinite(file.size) && file.size > 0 ? file.size : 0
    totals.set(group, total)
  }
  return GROUP_ORDER.flatMap((group) => totals.get(group) ?? [])
}

/**
 * A refresh that waits `delay` after the first request; later requests within that time join it.
 * `cancel` drops a pending one (the panel is gone).
 */
export function joinedRefresh(run: () => void, delay = REFRESH_DELAY_MS) {
  let timer: ReturnType<typeof setTimeout> | null = null
  return {
    request() {
      if (timer !== null) return
      timer = setTimeout(() => {
        timer = null
        run()
      }, delay)
    },
    cancel() {
      if (timer !== null) clearTimeout(timer)
      timer = null
    },
  }
}
