// Where the shared content section reads from: the service, and the local cache for a first page at once.
import { listCachedFiles, replaceFilesRange } from '@/services/cache/channelFilesCache'
import { cachedItemsOf, fetchFiles, fetchLinks, type FileEntry } from '@/services/files/fileListing'
import { SHARED_PAGE_SIZE, type SharedContentSource } from './sharedContentPaging'

export const appSharedContentSource: SharedContentSource = {
  files: (team, channel, beforeSeq) => fetchFiles(team, channel, { beforeSeq, limit: SHARED_PAGE_SIZE }),
  links: (team, channel, beforeSeq) => fetchLinks(team, channel, beforeSeq, SHARED_PAGE_SIZE),
  async cachedFiles(channel) {
    const page = await listCachedFiles(channel, { limit: SHARED_PAGE_SIZE })
    const items: FileEntry[] = page.files.map((f) => ({
      ...f,
      file_mime_type: f.file_mime_type || null,
      file_thumbnail_url: f.file_thumbnail_url ?? null,
    }))
    return { items, hasMore: page.has_more }
  },
  storeFiles: (team, channel, files) => replaceFilesRange(channel, cachedItemsOf(files), team),
}
