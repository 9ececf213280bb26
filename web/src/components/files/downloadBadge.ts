// The download state of a file on its tile: shown only while the file is not on the device.
import { downloadEnvironment } from '@/services/download/downloadEnvironment'
import { downloadPercent, isDownloadActive, localSourceFor } from '@/services/download/downloadState'

export type DownloadBadgeState = 'running' | 'missing'

export interface DownloadBadgeLook {
  state: DownloadBadgeState
  /** The words for the badge; `title` adds the progress while a download runs. */
  label: string
  title: string
}

/** The badge of `url`, or null when there is none to show; `t` gives the words. */
export function downloadBadge(url: string, t: (key: string) => string): DownloadBadgeLook | null {
  if (!url || !downloadEnvironment().keepsFiles()) return null
  const state: DownloadBadgeState | null = isDownloadActive(url) ? 'running' : localSourceFor(url) ? null : 'missing'
  if (!state) return null
  const label = t(state === 'running' ? 'files.downloading' : 'files.download')
  const percent = downloadPercent(url)
  return { state, label, title: percent !== undefined ? `${percent}%` : label }
}

/** The badge element's attributes, for the tile's own element or one drawn inline in a row. */
export function downloadBadgeAttrs(badge: DownloadBadgeLook) {
  return {
    role: 'img',
    'aria-label': badge.label,
    title: badge.title,
    class: 'absolute top-0.5 left-0.5 flex size-4 items-center justify-center rounded-full bg-black/55 text-white',
    'data-testid': 'download-badge',
    'data-state': badge.state,
  }
}
