// The media viewer's items for shared files, and the neighbours worth fetching around the one shown.
import type { ViewerItem } from '@/composables/mediaViewerList'
import type { Priority } from '@/services/download/downloads'
import { localSourceFor } from '@/services/download/downloadState'
import type { FileEntry } from '@/services/files/fileListing'
import { isVideoType } from '@/utils/text/fileKinds'

export const NEIGHBOURS = 2

export function viewerItemOf(f: FileEntry): ViewerItem {
  const poster = f.file_thumbnail_url ? (localSourceFor(f.file_thumbnail_url) ?? f.file_thumbnail_url) : undefined
  return {
    kind: isVideoType(f.file_mime_type) ? 'video' : 'image',
    src: f.file_url,
    localSrc: localSourceFor(f.file_url),
    posterSrc: poster,
    name: f.file_name,
    mimeType: f.file_mime_type ?? '',
    messageId: f.message_id,
  }
}

export interface PrefetchItem {
  url: string
  kind: 'image' | 'thumbnail'
  mimeType: string
  name: string
  priority: Priority
  scope?: string
}

/** Up to two on each side of the shown one: an image's file, a video's thumbnail; the nearer ones first. */
export function neighbourPrefetch(files: readonly FileEntry[], index: number, scope?: string): PrefetchItem[] {
  const out: PrefetchItem[] = []
  for (let distance = 1; distance <= NEIGHBOURS; distance++) {
    const priority: Priority = distance === 1 ? 'high' : 'low'
    for (const at of [index - distance, index + distance]) {
      const f = files[at]
      if (!f) continue
      if (!isVideoType(f.file_mime_type)) out.push({ url: f.file_url, kind: 'image', mimeType: f.file_mime_type ?? '', name: f.file_name, priority, scope })
      else if (f.file_thumbnail_url) out.push({ url: f.file_thumbnail_url, kind: 'thumbnail', mimeType: 'image/jpeg', name: 'thumbnail.jpg', priority, scope })
    }
  }
  return out
}
